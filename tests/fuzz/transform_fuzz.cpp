// Arbitrary bytes as a source file behind the macro prelude: whatever the reader accepts goes through the
// form transformer and on through the node passes (conversion, substitution elimination, renaming, the
// two optimisation rounds, the leaf search, the dependency graph and its components) and type inference,
// each of which either does its work or ends with its own fatal report. A crash, a sanitizer report or a
// slow input is a bug.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "core/entry.h"
#include "core/print.h"
#include "front/reader.h"
#include "front/sexp_print.h"
#include "transform/datatype.h"
#include "transform/transformer.h"
#include "analysis/graph.h"
#include "analysis/rename.h"
#include "analysis/round.h"
#include "analysis/subst.h"
#include "nodes/convert.h"
#include "nodes/print.h"
#include "state/context.h"
#include "state/globals.h"
#include "infer/infer.h"
#include "types/type.h"
#include "tests/fuzz/fuzz_input.h"

using namespace ombrel;

namespace {

const std::string& prelude() {
  static const std::string text = [] {
    std::ifstream in(OMBREL_PRELUDE_PATH);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (fuzz::include_may_escape(text)) return 0;
  fuzz::run_input([&](Console& out) {
    static const char* const argv[] = {"ombrelc", "fuzz.scm"};
    Globals globals(2, argv);
    TypeGlobals types(globals.tvar_counter);
    Context context;
    SexpList forms = read_string(out, text);
    SexpList program = reverse(reverse(read_string(out, prelude())), forms);
    const Sexp* core = transform_program(out, context, make_special_form_table(), sexp_list(program));
    Node* tree = subst_elimination(walk(core));
    rename_tree(tree);
    tree = do_one_round(out, tree, context);
    tree = do_one_round(out, tree, context);
    leaf_search(tree);
    // The listing grows with the square of the depth; small trees only.
    if (tree->size < 20000) pp_node(out, tree);
    build_typing_graph(tree, context);
    context.components = strongly_connected_components(context.dependency_graph);
    out << to_printed_string(context.components);
    type_program(out, context, tree, [](const Datatype* d, const Symbol* alt) { return d->get_alt_scheme(alt); });
    if (tree->size < 20000) pp_node(out, tree);
  });
  return 0;
}
