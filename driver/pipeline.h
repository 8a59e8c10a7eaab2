// The pass pipeline: from the program S-expression to the instruction tree, one whole-program pass at
// a time, each taking one structure and answering the next, with the console lines of this stretch
// between them.
//
// Each pass below is wired to its implementation as that pass is built. Until then a run that reaches
// it ends with the fatal report "pass not built yet:" and the pass's name.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/console.h"
#include "core/sexp.h"
#include "driver/context.h"

namespace ombrel {

// Defined by the CPS conversion in its own folder's header.
struct Insn;  // CPS conversion: one instruction of the register machine

// The expanders of the form transformer's special forms.
enum class Expander : std::uint8_t {
  expand_if,
  expand_set_bang,
  expand_begin,
  expand_lambda,
  expand_function,
  expand_vcase,
  expand_let_star,
  expand_match,
  expand_cinclude,
  expand_cverbatim,
  expand_nvcase,
  expand_cexp,
};

// Head symbol to expander, consulted before the macro table. Exactly twelve entries, heads distinct.
using SpecialFormTable = List<Pair<const Symbol*, Expander>>;

SpecialFormTable make_special_form_table();
std::optional<Expander> special_form_lookup(SpecialFormTable table, const Symbol* head);

[[noreturn]] void missing_pass(std::string_view name);

// The passes, in the order they run.
const Sexp* transform_program(Context& context, SpecialFormTable special_forms, const Sexp* program);
Node* walk(const Sexp* expanded);
Node* subst_elimination(Node* tree);
// Makes the vardef table fresh (serials from 0) and renames the tree in place.
Node* rename_program(Node* tree);
Node* do_one_round(Context& context, Node* tree);
// Sets the leaf flags in place.
Node* leaf_search(Node* tree);
// Stores the graph into the context.
void build_dependency_graph(Context& context, Node* tree);
ComponentList component_analysis(const DependencyGraph* graph);
// Writes the node listing: a newline before every node line and one after the last.
void pp_node(Console& console, const Node* tree);
// Makes the three generic type variables, types the tree from the empty environment and replaces
// every node's type by its substituted type, the root first.
Node* type_program(Context& context, Node* tree);
// Makes the CPS start state (current-function stack, fatbar counter, top-level continuation) and
// converts the typed tree.
const Insn* cps_convert(Context& context, Node* tree);

// The whole stretch: transformer to CPS conversion.
const Insn* run_pipeline(Console& console, Context& context, SpecialFormTable special_forms,
                         const Sexp* program);

}  // namespace ombrel
