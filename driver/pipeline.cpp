#include "driver/pipeline.h"

#include "core/fatal.h"

namespace ombrel {

SpecialFormTable make_special_form_table() {
  const Pair<const Symbol*, Expander> entries[] = {
      {sym::if_, Expander::expand_if},
      {sym::set_bang, Expander::expand_set_bang},
      {sym::begin, Expander::expand_begin},
      {sym::lambda, Expander::expand_lambda},
      {sym::function, Expander::expand_function},
      {sym::vcase, Expander::expand_vcase},
      {sym::let_splat, Expander::expand_let_star},
      {sym::match, Expander::expand_match},
      {sym::cinclude, Expander::expand_cinclude},
      {sym::cverbatim, Expander::expand_cverbatim},
      {sym::nvcase, Expander::expand_nvcase},
      {sym::cexp, Expander::expand_cexp},
  };
  ListBuilder<Pair<const Symbol*, Expander>> table;
  for (const auto& e : entries) table.push(e);
  return table.finish();
}

std::optional<Expander> special_form_lookup(SpecialFormTable table, const Symbol* head) {
  for (const auto& entry : each(table))
    if (entry.first == head) return entry.second;
  return std::nullopt;
}

void missing_pass(std::string_view name) { error1("pass not built yet:", name); }

// Scaffolding: each body becomes the call of its pass as the pass lands.
const Sexp* transform_program(Context&, SpecialFormTable, const Sexp*) { missing_pass("form transformer"); }
Node* walk(const Sexp*) { missing_pass("node builder"); }
Node* subst_elimination(Node*) { missing_pass("subst elimination"); }
Node* rename_program(Node*) { missing_pass("renamer"); }
Node* do_one_round(Context&, Node*) { missing_pass("optimiser"); }
Node* leaf_search(Node*) { missing_pass("leaf search"); }
void build_dependency_graph(Context&, Node*) { missing_pass("dependency graph"); }
ComponentList component_analysis(const DependencyGraph*) { missing_pass("component analysis"); }
void pp_node(Console&, const Node*) { missing_pass("node printer"); }
Node* type_program(Context&, Node*) { missing_pass("type inference"); }
const Insn* cps_convert(Context&, Node*) { missing_pass("CPS conversion"); }

const Insn* run_pipeline(Console& console, Context& context, SpecialFormTable special_forms,
                         const Sexp* program) {
  const bool verbose = context.options.verbose;

  // The S-expressions are not needed past this block; the tables the transformer built stay in the
  // context.
  Node* tree = subst_elimination(walk(transform_program(context, special_forms, program)));

  tree = rename_program(tree);
  tree = do_one_round(context, tree);
  tree = do_one_round(context, tree);
  tree = leaf_search(tree);
  if (verbose) {
    console << "after second round:\n";
    pp_node(console, tree);
  }

  build_dependency_graph(context, tree);
  console << "strongly-connected components:\n";
  ComponentList components = component_analysis(context.dependency_graph);
  if (verbose) console << to_printed_string(components) << "\n";
  context.components = components;

  console << "typing...\n";
  tree = type_program(context, tree);
  if (verbose) {
    console << "\n-- after typing --\n";
    pp_node(console, tree);
    console << "\n";
  }

  return cps_convert(context, tree);
}

}  // namespace ombrel
