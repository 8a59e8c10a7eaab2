// The pass pipeline's frame: the order of the passes, what each is handed, and the console lines between
// them, with stand-in passes that announce themselves on the console.
#include <gtest/gtest.h>

#include "driver/pipeline.h"
#include "state/globals.h"
#include "types/type.h"
#include "tests/support/outcome.h"
#include "tests/support/run_state.h"

namespace ombrel {
namespace {

using testing::fatal_text;
using testing::outcome_of;

// Distinct addresses standing for the trees that the passes hand on; only identity matters.
const char kTreeStorage[4] = {};
// The order follows the passes below: walking returns tree 0, substitution tree 1, and the two
// optimisation rounds trees 2 and 3.
const char* const kTreeNames[] = {"walked", "eliminated", "round1", "round2"};
Node* tree(int i) { return reinterpret_cast<Node*>(const_cast<char*>(&kTreeStorage[i])); }
std::string name_of(const Node* t) {
  for (int i = 0; i < 4; ++i)
    if (t == tree(i)) return kTreeNames[i];
  return "unknown tree";
}

// What start-up makes: the driver's empty sequence node needs the node counter and the placeholder.
using RunState = test::NodeRun;

struct Seen {
  const Sexp* program = nullptr;
  SpecialFormTable special_forms = nullptr;
  int rounds = 0;
};

// The lambdas initialise the members of Passes by position, so their order here must match the
// declaration of that struct.
Passes announcing_passes(Console& console, Seen& seen) {
  // Static, so that its address stays valid after this function returns. The address stands for
  // the transformer's result, and the walk pass checks that it received exactly that pointer.
  static const Sexp* const expanded = nullptr;
  return {
      [&](Console&, Context&, SpecialFormTable table, const Sexp* program) {
        console << "[go]";
        seen.program = program;
        seen.special_forms = table;
        return reinterpret_cast<const Sexp*>(&expanded);
      },
      [&](const Sexp* e) {
        console << (e == reinterpret_cast<const Sexp*>(&expanded) ? "[walk expanded]" : "[walk other]");
        return tree(0);
      },
      [&](const Node* t) {
        console << "[labels " << name_of(t) << "]";
        return list_from(std::vector<const Symbol*>{intern("ok")});
      },
      [&](Node* t) {
        console << "[subst " << name_of(t) << "]";
        return tree(1);
      },
      [&](Node* t) { console << "[rename " << name_of(t) << "]"; },
      [&](const Node* t) { console << "[order " << name_of(t) << "]"; },
      [&](Console& c, Context&, Node* t) {
        c << "[round " << name_of(t) << "]simpleopt: 0\n";
        // The counter picks the result: the first call returns "round1" and the second "round2".
        // The storage has room for just these two rounds.
        return tree(2 + seen.rounds++);
      },
      [&](Node* t) {
        console << "[leaf " << name_of(t) << "]";
        return true;
      },
      [&](Context& context, Node* t) {
        console << "[graph " << name_of(t) << "]";
        // Stores a new graph in the context, so that the test can tell it from the one the context
        // began with.
        context.dependency_graph = arena().make<DependencyGraph>();
      },
      [&](const DependencyGraph*) {
        console << "[components]";
        return list_from(std::vector<List<const Symbol*>>{list_from(std::vector<const Symbol*>{sym::top}),
                                                          list_from(std::vector<const Symbol*>{intern("f"),
                                                                                               intern("g")})});
      },
      [&](Console& c, const Node* t) { c << "\n[node listing of " << name_of(t) << "]\n"; },
      [&](Console& c, Context& context, Node* t) {
        // Prints the components from the context, which shows that the driver stored the analysis
        // result there before typing began.
        c << "[type " << name_of(t) << " with components " << to_printed_string(context.components) << "]";
      },
      [&](Console&, Context&, Node* t) {
        console << "[cps " << name_of(t) << "]";
        // Passing the tree on as the root lets the test check which tree reached the last pass
        // without building any instructions.
        return reinterpret_cast<const Insn*>(t);
      },
  };
}

TEST(Pipeline, PassOrderAndConsoleLines) {
  struct Case {
    bool verbose;
    std::string out;
  } cases[] = {
      {false,
       "[go][walk expanded][labels walked][subst walked][rename eliminated][order eliminated]"
       "[round eliminated]simpleopt: 0\n[round round1]simpleopt: 0\n[leaf round2][graph round2]"
       "strongly-connected components:\n[components]"
       "typing...\n[type round2 with components ((top) (f g))][cps round2]"},
      {true,
       "[go][walk expanded][labels walked][subst walked][rename eliminated][order eliminated]"
       "[round eliminated]simpleopt: 0\n[round round1]simpleopt: 0\n[leaf round2]"
       "after second round:\n\n[node listing of round2]\n"
       "[graph round2]strongly-connected components:\n[components]((top) (f g))\n"
       "typing...\n[type round2 with components ((top) (f g))]"
       "\n-- after typing --\n\n[node listing of round2]\n\n"
       "[cps round2]"},
  };
  for (const auto& c : cases) {
    // New run state for each case, otherwise the node counter checked at the end would carry over
    // from the case before.
    RunState run;
    Context context;
    context.options.verbose = c.verbose;
    const DependencyGraph* fresh_graph = context.dependency_graph;
    const SpecialFormTable special_forms = make_special_form_table();
    const Sexp* program = sexp_list(SexpList{nullptr});
    Console console;
    console.capture();
    Seen seen;
    Passes passes = announcing_passes(console, seen);
    // The component analysis works on the graph that the last dependency analysis stored.
    const DependencyGraph* stored = nullptr;
    // The init-capture copies the old pass before the assignment replaces it. Capturing passes by
    // reference alone and calling its member would make the wrapper call itself.
    passes.component_analysis = [&, inner = passes.component_analysis](const DependencyGraph* g) {
      EXPECT_EQ(g, context.dependency_graph);
      stored = g;
      return inner(g);
    };
    const Insn* root = run_pipeline(console, context, special_forms, program, passes);
    EXPECT_EQ(console.captured(), c.out) << c.verbose;
    // Tree 3 is the result of the second round, so the conversion worked on the final tree and its
    // result was returned unchanged.
    EXPECT_EQ(root, reinterpret_cast<const Insn*>(tree(3)));
    EXPECT_EQ(seen.program, program);
    EXPECT_EQ(seen.special_forms, special_forms);
    EXPECT_EQ(seen.rounds, 2);
    // The graph handed to the analysis must be the one made by the graph pass, not the context's
    // initial value.
    EXPECT_NE(stored, fresh_graph);
    EXPECT_EQ(to_printed_string(context.components), "((top) (f g))");
    EXPECT_EQ(to_printed_string(context.built_variant_labels), "(ok)");
    // The empty sequence that stands in for the first round's tree took one id.
    EXPECT_EQ(run.globals.node_id_counter.get(), 1);
  }
}

TEST(Pipeline, AFailingPassEndsTheStretchThere) {
  RunState run;
  Context context;
  context.options.verbose = true;
  Seen seen;
  auto r = outcome_of([&](Console& c) {
    Passes passes = announcing_passes(c, seen);
    // Only the typing pass is replaced. It writes its report and then raises the error, so the
    // passes before it run as usual and those after it must not start.
    passes.type_program = [](Console& out, Context&, Node*) {
      out << "\n(the type-error report)\n";
      error("type error");
    };
    run_pipeline(c, context, make_special_form_table(), sexp_list(SexpList{nullptr}), passes);
  });
  // Checking the end of the output shows that nothing is printed after the fatal report, whatever
  // the earlier passes wrote.
  EXPECT_TRUE(r.out.ends_with("typing...\n\n(the type-error report)\n" + fatal_text("", "\"type error\"")))
      << r.out;
  // Verbose mode is on, so this heading would appear if the driver went on after the failed pass.
  EXPECT_EQ(r.out.find("-- after typing --"), std::string::npos);
  EXPECT_EQ(r.out.find("[cps"), std::string::npos);
}

TEST(Pipeline, EveryPassIsBuiltThroughTheCpsConversion) {
  RunState run;
  Context context;
  const Insn* root = nullptr;
  auto r = outcome_of([&](Console& c) {
    // With no Passes argument the pipeline falls back on its default passes, here run on a program
    // made of the single integer 1.
    root = run_pipeline(c, context, make_special_form_table(), sexp_list(cons(sexp_int(1), SexpList{nullptr})));
  });
  EXPECT_TRUE(r.out.ends_with("typing...\n#u\n")) << r.out;
  // root is assigned only if the pipeline returns, so a non-null value also shows that no pass
  // ended the run early.
  EXPECT_NE(root, nullptr);
}

}  // namespace
}  // namespace ombrel
