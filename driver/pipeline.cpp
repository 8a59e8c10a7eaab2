#include "driver/pipeline.h"

#include "analysis/definition_order.h"
#include "analysis/graph.h"
#include "analysis/rename.h"
#include "analysis/round.h"
#include "analysis/subst.h"
#include "core/fatal.h"
#include "cps/cps.h"
#include "infer/infer.h"
#include "nodes/convert.h"
#include "nodes/print.h"
#include "nodes/variant_labels.h"
#include "transform/datatype.h"

namespace ombrel {

namespace {
const TypeScheme* alt_scheme_of(const Datatype* datatype, const Symbol* alt) { return datatype->get_alt_scheme(alt); }
}  // namespace

Passes pipeline_passes() {
  // Every pass as the compiler runs it. A table rather than direct calls: the driver's Stages holds it, and
  // the tests and benches that run the pipeline put passes of their own in its place.
  return {
      transform_program,
      [](const Sexp* program) { return walk(program); },
      [](const Node* tree) { return built_variant_labels(tree); },
      [](Node* tree) { return subst_elimination(tree); },
      [](Node* tree) { rename_tree(tree); },
      [](const Node* tree) { check_definition_order(tree); },
      [](Console& console, Context& context, Node* tree) { return do_one_round(console, tree, context); },
      [](Node* tree) { return leaf_search(tree); },
      [](Context& context, Node* tree) { build_typing_graph(tree, context); },
      [](const DependencyGraph* graph) { return strongly_connected_components(graph); },
      [](Console& console, const Node* tree) { pp_node(console, tree); },
      [](Console& console, Context& context, Node* tree) { type_program(console, context, tree, alt_scheme_of); },
      [](Console& console, Context& context, Node* tree) { return cps_convert(console, context, tree); },
  };
}

const Insn* run_pipeline(Console& console, Context& context, SpecialFormTable special_forms,
                         const Sexp* program, const Passes& passes) {
  const bool verbose = context.options.verbose;

  // The S-expressions are not needed past this statement; the tables the transformer built stay in
  // the context.
  Node* tree = passes.walk(passes.transform(console, context, special_forms, program));
  context.built_variant_labels = passes.built_variant_labels(tree);
  tree = passes.subst_elimination(tree);

  passes.rename(tree);
  passes.check_definition_order(tree);
  tree = passes.do_one_round(console, context, tree);
  tree = passes.do_one_round(console, context, tree);
  // Stands in for the dropped first-round tree; it takes a node id.
  make_node(node_sequence(), nullptr);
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

  return passes.cps_convert(console, context, tree);
}

}  // namespace ombrel
