// A run with what the transformer needs at start-up (globals, base types, a context, the special-form
// table), and helpers that read forms from text and run the transformer on them.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "core/run.h"
#include "front/reader.h"
#include "front/sexp_print.h"
#include "state/context.h"
#include "state/globals.h"
#include "tests/support/outcome.h"
#include "tests/support/run_state.h"
#include "transform/transformer.h"
#include "types/type.h"

namespace ombrel::test {

inline constexpr const char* kArgv[] = {"ombrelc", "prog.scm"};

inline std::string prelude_text() {
  std::ifstream in(std::string(OMBREL_SOURCE_ROOT) + "/self/selfmac.scm");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TransformRun : NodeRun {
  Context context;
  Console console;
  SpecialFormTable special_forms = make_special_form_table();

  TransformRun() : NodeRun(2, kArgv) { console.capture(); }

  SexpList read(std::string_view text) {
    Console c;
    return read_string(c, text);
  }
  // `go` on the forms of text, with the prelude's in front when asked.
  const Sexp* go(std::string_view text, bool prelude = false) {
    Transformer t(console, context, special_forms);
    return t.go(sexp_list(read(prelude ? prelude_text() + std::string(text) : std::string(text))));
  }
  std::string go_repr(std::string_view text, bool prelude = false) { return repr(go(text, prelude)); }
  // `expand` of the one form of text.
  std::string expand_repr(std::string_view text) {
    Transformer t(console, context, special_forms);
    return repr(t.expand(read(text)->head));
  }
  // A run of `go` that is expected to end: the transcript and the status.
  testing::Outcome outcome(std::string_view text, bool prelude = false) {
    SexpList forms = read(prelude ? prelude_text() + std::string(text) : std::string(text));
    return testing::outcome_of([&](Console& c) {
      Transformer t(c, context, special_forms);
      t.go(sexp_list(forms));
    });
  }
};

}  // namespace ombrel::test
