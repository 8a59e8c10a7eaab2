#include "driver/pipeline.h"

#include "core/fatal.h"

namespace ombrel {

Passes pipeline_passes() {
  // Scaffolding: each entry becomes its pass as the pass lands.
  return {
      transform_program,
      [](const Sexp*) -> Node* { missing_pass("node builder"); },
      [](Node*) -> Node* { missing_pass("subst elimination"); },
      [](Node*) { missing_pass("renamer"); },
      [](Console&, Context&, Node*) -> Node* { missing_pass("optimiser"); },
      [](Node*) -> bool { missing_pass("leaf search"); },
      [](Context&, Node*) { missing_pass("dependency graph"); },
      [](const DependencyGraph*) -> ComponentList { missing_pass("component analysis"); },
      [](Console&, const Node*) { missing_pass("node printer"); },
      [](Console&, Context&, Node*) { missing_pass("type inference"); },
      [](Context&, Node*) -> const Insn* { missing_pass("CPS conversion"); },
  };
}

const Insn* run_pipeline(Console& console, Context& context, SpecialFormTable special_forms,
                         const Sexp* program, const Passes& passes) {
  const bool verbose = context.options.verbose;

  // The S-expressions are not needed past this statement; the tables the transformer built stay in
  // the context.
  Node* tree = passes.subst_elimination(passes.walk(passes.transform(console, context, special_forms, program)));

  passes.rename(tree);
  tree = passes.do_one_round(console, context, tree);
  tree = passes.do_one_round(console, context, tree);
  passes.leaf_search(tree);
  if (verbose) {
    console << "after second round:\n";
    passes.pp_node(console, tree);
  }

  passes.build_dependency_graph(context, tree);
  console << "strongly-connected components:\n";
  ComponentList components = passes.component_analysis(context.dependency_graph);
  if (verbose) console << to_printed_string(components) << "\n";
  context.components = components;

  console << "typing...\n";
  passes.type_program(console, context, tree);
  if (verbose) {
    console << "\n-- after typing --\n";
    passes.pp_node(console, tree);
    console << "\n";
  }

  return passes.cps_convert(context, tree);
}

}  // namespace ombrel
