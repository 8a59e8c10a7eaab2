// Two optimisation rounds with the real steps: what the copies of one round mean for the next.
#include <gtest/gtest.h>

#include <set>

#include "analysis/escape.h"
#include "analysis/graph.h"
#include "analysis/inline.h"
#include "analysis/rename.h"
#include "analysis/round.h"
#include "analysis/trim.h"
#include "tests/analysis/optim_fixture.h"

namespace ombrel {
namespace {

using test::fatal_of;
using test::OptimRun;
using test::shape;

struct Rounds {
  OptimRun r;
  Rounds() = default;
  Console console;
  Node* tree = nullptr;

  explicit Rounds(std::string_view text) {
    console.capture();
    tree = test::convert(text);
    rename_tree(tree);
  }
  void run() {
    tree = do_one_round(console, tree, r.context);
    tree = do_one_round(console, tree, r.context);
  }
};

// The names of every let, fix and formal list of the tree, once per binding.
void binders(const Node* node, std::multiset<std::string>& out) {
  const NodeT* t = node->t;
  if (t->is(NodeKind::Function) || t->is(NodeKind::Let) || t->is(NodeKind::Fix))
    for (const Symbol* s : each(t->names)) out.insert(std::string(s->name));
  for (const Node* sub : each(node->subs)) binders(sub, out);
}

TEST(Rounds, ACopyAssigningItsOwnBinderKeepsItLetBound) {
  Rounds r("(fix (g f) ((function g () (f 5)) (function f (a) ((function lambda (b) (set! b 1) b) a))) (g))");
  test::Fatal fatal = fatal_of([&] { r.run(); });
  EXPECT_FALSE(fatal.thrown) << fatal.report;
  // Round 1 copies f into g and makes b's copy b_i0, assigned in the copy; the lambda applied to 5 is
  // then inlined with b_i0 let-bound. Round 2 keeps only the program body's copy of g.
  EXPECT_EQ(shape(r.tree), "37:let(b_3_i0_i0_i3)[1:'5 38:seq[39:set! b_3_i0_i0_i3[5:'1] 40:b_3_i0_i0_i3]]");
}

// Two small functions that call each other leave calls in round 1's copies, which round 2 copies again
// with its counters back at 0: its new names must avoid round 1's.
TEST(Rounds, NamesOfTheSecondRoundClashWithNoneOfTheFirst) {
  const char* texts[] = {
      "(fix (f g) ((function f (x) (g x)) (function g (y) (let-splat ((w y)) (f w)))) (f 1))",
      // Names bound by two fix nodes would stop the dependency graph.
      "(fix (f g) ((function f (x) (g x)) (function g (y) (fix (w) ((function w () y)) (f (w))))) (f 1))",
  };
  for (const char* text : texts) {
    Rounds r(text);
    test::Fatal fatal = fatal_of([&] {
      r.run();
      build_dependency_graph(r.tree, r.r.context);
    });
    EXPECT_FALSE(fatal.thrown) << text << fatal.report;
    std::multiset<std::string> names;
    binders(r.tree, names);
    for (const std::string& n : names) EXPECT_EQ(names.count(n), 1u) << text << ": " << n;
  }
}

// Where nothing clashes the counters give the names they draw.
TEST(Rounds, WithoutAClashTheSuffixIsTheDrawnOne) {
  Rounds r("(fix (f) ((function f (x) (let-splat ((w x)) w))) (f 1))");
  r.run();
  EXPECT_EQ(shape(r.tree), "12:let(w_2_i0)[7:'1 14:w_2_i0]");
}

// Nesting deeper than the stack ends every walk with the depth report, never with a crash.
TEST(Rounds, DeepTreesEndWithTheDepthReport) {
  Rounds r;
  Node* deep = make_node(node_literal(literal_int(1)), nullptr);
  for (int i = 0; i < 2000000; ++i) deep = make_node(node_sequence(), cons(deep, NodeList{nullptr}));
  Node* fn = make_node(node_function(sym::lambda, nullptr), cons(deep, NodeList{nullptr}));
  Node* tree = make_node(node_call(), cons(fn, NodeList{nullptr}));
  add_var(sym::lambda, r.r.context);
  add_var(sym::top, r.r.context);
  build_dependency_graph(make_node(node_sequence(), nullptr), r.r.context);
  const std::function<void()> steps[] = {
      [&] { escape_analysis(tree, r.r.context); },
      [&] { flag_escapes_of_result(tree, r.r.context); },
      [&] { trim_unreachable(tree, r.r.context); },
      [&] { inline_functions(tree, r.r.context); },
  };
  for (const auto& step : steps) {
    test::Fatal fatal = fatal_of(step);
    ASSERT_TRUE(fatal.thrown);
    EXPECT_EQ(fatal.report.rfind("\nnesting too deep \n", 0), 0u) << fatal.report;
  }
}

}  // namespace
}  // namespace ombrel
