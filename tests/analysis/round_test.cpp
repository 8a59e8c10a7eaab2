// The optimisation round's counts and flags, its failures, and the leaf search that follows it.
#include <gtest/gtest.h>

#include "analysis/graph.h"
#include "analysis/rename.h"
#include "analysis/round.h"
#include "analysis/subst.h"
#include "analysis/var_info.h"
#include "core/entry.h"
#include "tests/support/node_run.h"

namespace ombrel {
namespace {

using test::convert;
using test::fatal_of;
using test::NodeRun;
using test::report1;
using test::shape;

struct Round {
  NodeRun run;
  Context context;
  Console console;
  Node* tree = nullptr;

  explicit Round(const char* text) : tree(convert(text)) { console.capture(); }
  Node* once() { return tree = do_one_round(console, tree, context); }
  VarInfo* var(const char* name) { return vars_get_var(context, intern(name)); }
};

TEST(Round, CallsAndRefs) {
  Round r("(function main (g) (letrec ((f (function f (x) x)) (h (function h (y) y))) (begin (f 1) (f 2) (g f) (h 3) (h 4))))");
  r.once();
  EXPECT_EQ(r.var("f")->calls, 2);
  EXPECT_EQ(r.var("f")->refs, 3);
  EXPECT_EQ(r.var("h")->calls, 2);
  EXPECT_EQ(r.var("h")->refs, 2);
  EXPECT_EQ(r.var("g")->calls, 1);
  // Passed to g, f escapes.
  EXPECT_EQ(r.var("f")->flags, (1 << vflag_function) | (1 << vflag_escapes));
  EXPECT_EQ(r.var("x")->flags, 0);
  EXPECT_EQ(r.var("top")->refs, 0);
  // Rule 7 on each one-expression body: main, the fix, f, h.
  EXPECT_EQ(r.console.captured(), "simpleopt: 4\nsimpleopt: 0\nsimpleopt: 0\n");
  // The next round counts from nothing, on the tree where both calls of f were replaced by copies.
  r.once();
  EXPECT_EQ(r.var("f")->calls, 0);
  EXPECT_EQ(r.var("f")->refs, 1);
}

TEST(Round, RecursionThroughAnyEnclosingFunction) {
  Round r("(letrec ((f (function f (x) (function g (y) (f y))))) (f 1))");
  r.once();
  // g, returned by f, escapes, and f with it, being free in g.
  EXPECT_EQ(r.var("f")->flags, (1 << vflag_function) | (1 << vflag_recursive) | (1 << vflag_escapes));
  EXPECT_EQ(r.var("g")->flags, (1 << vflag_function) | (1 << vflag_escapes));
  // fix [fn f [fn g [call [f y]]], call [f 1]]: only the call inside g is recursive.
  Node* call_in_g = r.tree->subs->head->subs->head->subs->head;
  ASSERT_TRUE(call_in_g->is(NodeKind::Call)) << shape(r.tree);
  EXPECT_TRUE(call_in_g->has_flag(nflag_recursive_call));
  Node* outer_call = r.tree->subs->tail->head;
  ASSERT_TRUE(outer_call->is(NodeKind::Call)) << shape(r.tree);
  EXPECT_FALSE(outer_call->has_flag(nflag_recursive_call));

  Round self("(letrec ((f (function f (x) (f x)))) 0)");
  self.once();
  EXPECT_TRUE(self.var("f")->flags & (1 << vflag_recursive));
  // Siblings calling each other are not recursive.
  Round mutual("(letrec ((a (function a () (b))) (b (function b () (a)))) 0)");
  mutual.once();
  EXPECT_EQ(mutual.var("a")->flags, 1 << vflag_function);
  EXPECT_EQ(mutual.var("b")->calls, 1);
}

TEST(Round, OtherCountsAndTheFunctionTable) {
  Round r("(function m (v) (begin (set! v 1) (set! v 2) v ((function k (a) a) 1) (function k (b) b)))");
  r.once();
  EXPECT_EQ(r.var("v")->sets, 2);
  EXPECT_EQ(r.var("v")->refs, 1);
  EXPECT_EQ(r.var("k")->calls, 0);
  Maybe<Node*> k = tree_member(r.context.functions, symbol_index_lt, intern("k"));
  ASSERT_TRUE(k);
  EXPECT_EQ((*k)->t->names->head->name, "a");
  EXPECT_TRUE(r.context.dependency_graph);
}

TEST(Round, EachRoundDrawsOneIdOfItsOwn) {
  NodeRun run;
  Context context;
  Console console;
  console.capture();
  Node* tree = convert("(function f (g x) (g x))");
  const std::int64_t before = run.globals.node_id_counter.get();
  tree = do_one_round(console, tree, context);
  // The escape analysis's parent; rule 7 on the body makes no node.
  EXPECT_EQ(run.globals.node_id_counter.get(), before + 1);
  tree = do_one_round(console, tree, context);
  EXPECT_EQ(run.globals.node_id_counter.get(), before + 2);
  EXPECT_EQ(console.captured(), "simpleopt: 1\nsimpleopt: 0\nsimpleopt: 0\nsimpleopt: 0\nsimpleopt: 0\n");
}

TEST(Round, UnboundNamesDumpTheTable) {
  const std::string header = "vars = {\n   refs  sets calls  mult   flags  name                          \n";
  const std::string top = "       0     0     0     0         top                           \n";
  {
    Round r("(frob 1)");
    EXPECT_EQ(fatal_of([&] { r.once(); }).report, header + top + "}\n" + report1("vars-get-var: no such var", "frob"));
    EXPECT_EQ(r.console.captured(), "");
  }
  {
    // Not an operator: found by the second walk, after the first has flagged f.
    Round r("(function f (x) y)");
    EXPECT_EQ(fatal_of([&] { r.once(); }).report,
              header + top +
                  "       0     0     0     0    100  f                             \n"
                  "       0     0     0     0         x                             \n"
                  "}\n" +
                  report1("vars-get-var: no such var", "y"));
  }
}

TEST(LeafSearch, MarksCallFreeSubtreesAndStopsAtTheFirstCall) {
  struct Case {
    const char* text;
    bool result;
    const char* marked;  // the ids that carry the leaf flag
  } cases[] = {
      {"1", true, "0"},
      {"(f 1)", false, "0 1"},
      {"(begin a (f 1) b)", false, "0 1 2"},
      // The branches after a test that calls are never searched.
      {"(if (f 1) (let-splat ((a 1)) a) 2)", false, "0 1"},
      {"(function g (x) (let-splat ((a x)) a))", true, "0 1 2 3 4 5"},
      {"(function g (x) (h x))", false, "0 1"},
  };
  for (const auto& c : cases) {
    NodeRun run;
    Node* tree = convert(c.text);
    EXPECT_EQ(leaf_search(tree), c.result) << c.text;
    std::vector<Node*> all{tree};
    std::string marked;
    for (std::size_t i = 0; i < all.size(); ++i)
      for (Node* s : each(all[i]->subs)) all.push_back(s);
    std::sort(all.begin(), all.end(), [](Node* a, Node* b) { return a->id < b->id; });
    for (Node* n : all)
      if (n->has_flag(nflag_leaf)) marked += (marked.empty() ? "" : " ") + std::to_string(n->id);
    EXPECT_EQ(marked, c.marked) << c.text;
  }
}

TEST(LeafSearch, RecursiveCallsAreCallFreeAndOtherBitsStay) {
  NodeRun run;
  Node* call = convert("(f 1)");
  call->set_flag(nflag_recursive_call);
  EXPECT_TRUE(leaf_search(call));
  EXPECT_EQ(call->flags, 5);
  EXPECT_TRUE(leaf_search(call));
  EXPECT_EQ(call->flags, 5);
}

TEST(Round, TheWholeStretchOnDeepInput) {
  int status = on_big_stack([] {
    NodeRun run;
    std::string text = "(function f (x) ";
    for (int i = 0; i < 100000; ++i) text += "(g ";
    text += "x";
    text.append(100000, ')');
    text += ")";
    Node* tree = subst_elimination(walk(test::sx("(function g (y) " + text + ")")));
    rename_tree(tree);
    Context context;
    Console console;
    console.capture();
    tree = do_one_round(console, tree, context);
    tree = do_one_round(console, tree, context);
    leaf_search(tree);
    build_dependency_graph(tree, context);
    ComponentList c = strongly_connected_components(context.dependency_graph);
    // The listing of so deep a tree would be some gigabytes; it is left out here.
    return to_printed_string(c) == "((g) (x_1) (top))" && tree->size == 200005 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace ombrel
