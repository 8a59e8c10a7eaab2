// The node tree of a program text as the pipeline hands it to renaming: read with the prelude after it,
// transformed, converted and its substitutions eliminated. For the benches of the passes after that.
#pragma once
#include <string>

#include "analysis/subst.h"
#include "bench/bench_support.h"
#include "core/console.h"
#include "front/reader.h"
#include "nodes/convert.h"
#include "state/context.h"
#include "transform/transformer.h"

namespace ombrel::bench {

inline Node* program_tree(Console& console, Context& context, const std::string& text) {
  SexpList source = read_string(console, text);
  SexpList prelude = read_file(console, context.prelude_path);
  SexpList forms = foldr([](const Sexp* form, SexpList rest) { return cons(form, rest); }, source, prelude);
  return subst_elimination(walk(transform_program(console, context, make_special_form_table(), sexp_list(forms))));
}

// A run's start-up, a captured console and a context, with the tree of `text` made in them.
struct ProgramTree {
  explicit ProgramTree(const std::string& text) {
    console.capture();
    tree = program_tree(console, context, text);
  }
  BenchRun run;
  Console console;
  Context context;
  Node* tree = nullptr;
};

}  // namespace ombrel::bench
