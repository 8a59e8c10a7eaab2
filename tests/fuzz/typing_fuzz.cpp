// Arbitrary bytes as core forms, taken through the node builder, renaming, the optimiser's rounds, the
// components and type inference: each pass either does its work or ends with its own fatal report.
// A crash, a sanitizer report or a slow input is a bug.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/entry.h"
#include "driver/pipeline.h"
#include "front/reader.h"
#include "state/globals.h"
#include "types/type.h"

using namespace ombrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Include forms are the reader's business (its own target); here they could reach any path.
  if (text.find("include") != std::string_view::npos) return 0;
  on_big_stack(
      [&] {
        Session session;
        Console console;
        console.capture();
        std::string ticks;
        return run_to_end(
            console,
            [&](Console& out) {
              Globals globals(0, nullptr);
              TypeGlobals types(globals.tvar_counter);
              Context context;
              context.options.verbose = true;
              SexpList forms = read_string(out, text);
              if (!forms) return;
              const Sexp* form = forms->head;
              Passes passes = pipeline_passes();
              passes.transform = [form](Context&, SpecialFormTable, const Sexp*) { return form; };
              passes.cps_convert = [](Context&, Node*) -> const Insn* { return nullptr; };
              run_pipeline(out, context, make_special_form_table(), sexp_list(SexpList{nullptr}), passes);
            },
            &ticks);
      },
      std::size_t(512) << 20);
  return 0;
}
