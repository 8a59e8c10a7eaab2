// The pass pipeline: from the program S-expression to the instruction tree, one whole-program pass at
// a time, each taking one structure and answering the next, with the console lines of this stretch
// between them.
#pragma once
#include <functional>
#include <string_view>

#include "core/console.h"
#include "analysis/graph.h"
#include "core/sexp.h"
#include "transform/transformer.h"
#include "state/context.h"

namespace ombrel {

// Defined by the CPS conversion (cps/insn.h).
struct Insn;  // CPS conversion: one instruction of the register machine

// The passes, in the order they run; pipeline_passes() answers the compiler's own. Held in the driver's
// Stages, so that a run can put passes of its own in their place: tests (tests/driver/pipeline_test.cpp,
// run_test.cpp, tests/infer/pipeline_typing_test.cpp) and benches (bench/prims_bench.cpp,
// typing_bench.cpp) run it with stand-ins, with a ready form in place of the transformer's output or
// with the later passes left out.
struct Passes {
  // The form transformer's `go`; the console takes what a failing form prints before its report.
  std::function<const Sexp*(Console&, Context&, SpecialFormTable, const Sexp*)> transform;
  std::function<Node*(const Sexp*)> walk;
  // The variant labels the walked tree builds, read before any pass can drop a construction.
  std::function<List<const Symbol*>(const Node*)> built_variant_labels;
  std::function<Node*(Node*)> subst_elimination;
  // Makes the vardef table fresh (serials from 0) and renames the tree in place.
  std::function<void(Node*)> rename;
  // Refuses a value init that certainly reads a name of its group before that name's init has run.
  std::function<void(const Node*)> check_definition_order;
  // Prints its "simpleopt: " lines.
  std::function<Node*(Console&, Context&, Node*)> do_one_round;
  // Sets the leaf flags in place.
  std::function<bool(Node*)> leaf_search;
  // Stores the graph into the context.
  std::function<void(Context&, Node*)> build_dependency_graph;
  std::function<ComponentList(const DependencyGraph*)> component_analysis;
  // The node listing: a newline before every node line and one after the last.
  std::function<void(Console&, const Node*)> pp_node;
  // Makes the three generic type variables, types the tree from the empty environment, stores the
  // program's type into the root and replaces every node's type by its substituted type, root first.
  // A type error prints its report and ends the run.
  std::function<void(Console&, Context&, Node*)> type_program;
  // Makes the CPS start state (current-function stack, fatbar counter, top-level continuation) and
  // converts the typed tree; record signatures print their report on the console.
  std::function<const Insn*(Console&, Context&, Node*)> cps_convert;
};

Passes pipeline_passes();

// The whole stretch: transformer to CPS conversion.
const Insn* run_pipeline(Console& console, Context& context, SpecialFormTable special_forms,
                         const Sexp* program, const Passes& passes = pipeline_passes());

}  // namespace ombrel
