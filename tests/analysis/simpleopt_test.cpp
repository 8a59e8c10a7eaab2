// The simple rewrites: the rules one by one, their order, the count lines and the ids of new nodes.
#include <gtest/gtest.h>

#include "analysis/simpleopt.h"
#include "tests/support/node_build.h"
#include "tests/support/node_run.h"

namespace ombrel {
namespace {

using test::NodeRun;
using test::nodes_of;
using test::shape;

// The rules' trees by their short names: a reference, a let, a fix, a sequence.
constexpr auto& V = test::ref;
constexpr auto& L = test::let;
constexpr auto& F = test::fix;
constexpr auto& S = test::seq;
Node* If(Node* test, Node* a, Node* b) { return node_if(test, a, b); }
Node* Lit(const Literal* v) { return make_node(node_literal(v), nullptr); }

// Drops every "<digits>:" of a shape.
std::string without_ids(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t j = i;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j > i && j < s.size() && s[j] == ':') {
      i = j + 1;
    } else {
      out.append(s, i, j - i + (j < s.size() ? 1 : 0));
      i = j + 1;
    }
  }
  return out;
}

struct Outcome {
  std::string tree;
  std::string lines;
  Node* root;
};

Outcome optimise(Node* root) {
  Console console;
  console.capture();
  Node* out = do_simple_optimizations(console, root);
  return {without_ids(shape(out)), console.captured(), out};
}

TEST(SimpleOpt, WorkedExamples) {
  struct Case {
    std::function<Node*()> tree;
    const char* result;
    const char* lines;
  } cases[] = {
      {[] { return F({"f", "g"}, {V("F"), V("G"), F({"h"}, {V("H"), V("B")})}); }, "fix(f g h)[F G H B]",
       "simpleopt: 1\nsimpleopt: 0\n"},
      {[] { return F({}, {V("B")}); }, "B", "simpleopt: 1\nsimpleopt: 0\n"},
      {[] { return L({}, {V("B")}); }, "B", "simpleopt: 1\nsimpleopt: 0\n"},
      {[] { return L({"a", "b", "c"}, {V("A"), L({"y", "z"}, {V("Y"), V("Z"), V("E")}), V("C"), V("D")}); },
       "let(a y z b c)[A Y Z E C D]", "simpleopt: 1\nsimpleopt: 0\n"},
      {[] { return L({"a"}, {L({"y"}, {V("Y"), V("E")}), L({"b"}, {V("P"), V("D")})}); }, "let(y a b)[Y E P D]",
       "simpleopt: 2\nsimpleopt: 0\n"},
      {[] { return If(Lit(literal_bool(true)), S({V("X")}), V("E")); }, "X", "simpleopt: 2\nsimpleopt: 0\n"},
      {[] { return S({V("A"), S({V("B"), V("C")}), V("D"), S({V("E")})}); }, "seq[A B C D E]",
       "simpleopt: 2\nsimpleopt: 0\n"},
      {[] { return L({"x"}, {S({L({"y"}, {V("Y"), V("R")})}), V("B")}); }, "let(y x)[Y R B]",
       "simpleopt: 1\nsimpleopt: 1\nsimpleopt: 0\n"},
      // Rule 5 again and again at one node: each firing takes the first let init of the node before.
      {[] { return L({"a"}, {L({"b"}, {L({"c"}, {V("C"), V("G")}), V("E")}), V("B")}); }, "let(c b a)[C G E B]",
       "simpleopt: 2\nsimpleopt: 0\n"},
      {[] { return L({"a", "b"}, {L({"x"}, {V("X"), V("E1")}), L({"y"}, {V("Y"), V("E2")}), V("B")}); },
       "let(x a y b)[X E1 Y E2 B]", "simpleopt: 2\nsimpleopt: 0\n"},
      {[] { return L({"a"}, {L({"x", "w"}, {L({"z"}, {V("Z"), V("E0")}), V("W"), V("E1")}), V("B")}); },
       "let(z x w a)[Z E0 W E1 B]", "simpleopt: 2\nsimpleopt: 0\n"},
      {[] { return L({"a"}, {L({}, {L({"z"}, {V("Z"), V("E0")})}), V("B")}); }, "let(z a)[Z E0 B]",
       "simpleopt: 2\nsimpleopt: 0\n"},
      // Splices in a row, and rule 7 as soon as a splice leaves one sub.
      {[] { return S({S({V("A"), S({V("B"), V("C")})}), V("D")}); }, "seq[A B C D]", "simpleopt: 2\nsimpleopt: 0\n"},
      {[] { return S({S({S({V("A")})}), V("B")}); }, "seq[A B]", "simpleopt: 2\nsimpleopt: 0\n"},
      {[] { return S({S({}), S({V("X")})}); }, "X", "simpleopt: 3\nsimpleopt: 0\n"},
      {[] { return S({S({}), S({V("X"), V("Y")})}); }, "seq[X Y]", "simpleopt: 2\nsimpleopt: 0\n"},
      {[] { return S({S({S({V("A"), V("B")})})}); }, "seq[A B]", "simpleopt: 2\nsimpleopt: 0\n"},
      // Names and inits that differ in number: the names fall where their positions put them.
      {[] { return L({"a"}, {V("A"), L({"x"}, {V("X"), V("E")}), V("B")}); }, "let(a x)[A X E B]",
       "simpleopt: 1\nsimpleopt: 0\n"},
  };
  for (const auto& c : cases) {
    NodeRun run;
    Outcome o = optimise(c.tree());
    EXPECT_EQ(o.tree, c.result);
    EXPECT_EQ(o.lines, c.lines) << c.result;
  }
}

TEST(SimpleOpt, WhatStays) {
  struct Case {
    std::function<Node*()> tree;
    const char* result;
    const char* lines;
  } cases[] = {
      {[] { return S({V("A"), V("B")}); }, "seq[A B]", "simpleopt: 0\n"},
      // No hoisting out of a fix, and a let's fix inits stay.
      {[] { return F({"f"}, {L({"y"}, {V("Y"), V("E")}), V("B")}); }, "fix(f)[let(y)[Y E] B]", "simpleopt: 0\n"},
      {[] { return L({"a"}, {F({"y"}, {V("Y"), V("E")}), V("B")}); }, "let(a)[fix(y)[Y E] B]", "simpleopt: 0\n"},
      // Only the same kind merges.
      {[] { return F({"f"}, {V("F"), L({"a"}, {V("A"), V("B")})}); }, "fix(f)[F let(a)[A B]]", "simpleopt: 0\n"},
      {[] { return L({"a"}, {V("A"), F({"f"}, {V("F"), V("B")})}); }, "let(a)[A fix(f)[F B]]", "simpleopt: 0\n"},
      // An inner binding without names gives only its body.
      {[] { return L({"a"}, {V("A"), L({}, {V("B")})}); }, "let(a)[A B]", "simpleopt: 1\nsimpleopt: 0\n"},
      {[] { return L({"a"}, {L({}, {V("E")}), V("B")}); }, "let(a)[E B]", "simpleopt: 1\nsimpleopt: 0\n"},
      {[] { return F({"f"}, {V("F"), F({}, {V("B")})}); }, "fix(f)[F B]", "simpleopt: 1\nsimpleopt: 0\n"},
      // Rule 4 comes before rule 5.
      {[] { return L({"a"}, {L({"y"}, {V("Y"), V("E")}), L({}, {V("B")})}); }, "let(y a)[Y E B]",
       "simpleopt: 2\nsimpleopt: 0\n"},
      {[] { return If(Lit(literal_bool(false)), V("T"), V("E")); }, "E", "simpleopt: 1\nsimpleopt: 0\n"},
      {[] { return If(Lit(literal_constructor(intern("maybe"), sym::true_, nullptr)), V("T"), V("E")); },
       "if['(maybe:true) T E]", "simpleopt: 0\n"},
      {[] { return If(V("c"), V("T"), V("E")); }, "if[c T E]", "simpleopt: 0\n"},
      {[] { return make_node(node_conditional(), nodes_of({Lit(literal_bool(true)), V("T")})); }, "if['(bool:true) T]",
       "simpleopt: 0\n"},
      {[] { return S({}); }, "seq", "simpleopt: 0\n"},
      {[] { return S({S({})}); }, "seq", "simpleopt: 1\nsimpleopt: 0\n"},
      {[] { return S({V("A"), S({}), V("B")}); }, "seq[A B]", "simpleopt: 1\nsimpleopt: 0\n"},
      // A rewrite below that enables one above waits for the next pass.
      {[] { return S({V("A"), L({"x"}, {S({S({V("B")})}), V("C")})}); }, "seq[A let(x)[B C]]",
       "simpleopt: 2\nsimpleopt: 0\n"},
  };
  for (const auto& c : cases) {
    NodeRun run;
    Outcome o = optimise(c.tree());
    EXPECT_EQ(o.tree, c.result);
    EXPECT_EQ(o.lines, c.lines) << c.result;
  }
}

TEST(SimpleOpt, KeptNodesKeepTheirFieldsAndSharedSubtreesCountPerVisit) {
  NodeRun run;
  Node* y = V("Y");
  Node* shared = S({y});
  Node* call = make_node(node_call(), nodes_of({V("f"), shared, shared}));
  call->flags = 4;
  Outcome o = optimise(call);
  EXPECT_EQ(o.root, call);
  EXPECT_EQ(o.tree, "call[f Y Y]");
  EXPECT_EQ(o.lines, "simpleopt: 2\nsimpleopt: 0\n");
  EXPECT_EQ(call->size, 6);
  EXPECT_EQ(call->flags, 4);
  EXPECT_EQ(call->type, run.types.placeholder_type);
}

TEST(SimpleOpt, NewNodesTakeIdsInFiringOrder) {
  NodeRun run;
  // let (a) [A, let (b) [B, let (c) [C, X]]]: two firings of rule 4, two nodes made, the second kept.
  Node* root = L({"a"}, {V("A"), L({"b"}, {V("B"), L({"c"}, {V("C"), V("X")})})});
  EXPECT_EQ(root->id, 6);
  Outcome o = optimise(root);
  EXPECT_EQ(shape(o.root), "8:let(a b c)[0:A 1:B 2:C 3:X]");
  EXPECT_EQ(o.lines, "simpleopt: 2\nsimpleopt: 0\n");
  EXPECT_EQ(o.root->size, 5);
  EXPECT_EQ(run.globals.node_id_counter.get(), 9);
  // The rule 4 then rule 5 case draws two ids.
  Node* r2 = L({"a"}, {L({"y"}, {V("Y"), V("E")}), L({"b"}, {V("P"), V("D")})});
  const std::int64_t before = run.globals.node_id_counter.get();
  Node* out = optimise(r2).root;
  EXPECT_EQ(out->id, before + 1);
  EXPECT_EQ(run.globals.node_id_counter.get(), before + 2);
}

TEST(SimpleOpt, ARunOfHoistsDrawsOneIdPerFiring) {
  NodeRun run;
  Node* root = L({"a"}, {L({"b"}, {L({"c"}, {V("C"), V("G")}), V("E")}), V("B")});
  const std::int64_t before = run.globals.node_id_counter.get();
  Node* out = optimise(root).root;
  EXPECT_EQ(out->id, before + 1);
  EXPECT_EQ(run.globals.node_id_counter.get(), before + 2);
  EXPECT_EQ(out->size, 5);
}

TEST(SimpleOpt, ARunOfSplicesDrawsOneIdPerSplice) {
  NodeRun run;
  Node* root = S({S({V("A"), S({V("B"), V("C")})}), V("D")});
  std::int64_t before = run.globals.node_id_counter.get();
  Node* out = optimise(root).root;
  EXPECT_EQ(out->id, before + 1);
  EXPECT_EQ(run.globals.node_id_counter.get(), before + 2);
  EXPECT_EQ(out->size, 5);
  // Ended by rule 7: the splice's node is made and dropped at once.
  Node* x = V("X");
  root = S({S({}), S({x})});
  before = run.globals.node_id_counter.get();
  EXPECT_EQ(optimise(root).root, x);
  EXPECT_EQ(run.globals.node_id_counter.get(), before + 1);
}

TEST(SimpleOpt, ManyNestedLetsMergeInOnePass) {
  NodeRun run;
  const int n = 100000;
  Node* body = V("X");
  for (int i = 0; i < n; ++i) body = L({"a"}, {V("A"), body});
  const std::int64_t before = run.globals.node_id_counter.get();
  Outcome o = optimise(body);
  EXPECT_EQ(o.lines, "simpleopt: " + std::to_string(n - 1) + "\nsimpleopt: 0\n");
  EXPECT_EQ(length(o.root->subs), static_cast<std::size_t>(n + 1));
  EXPECT_EQ(length(o.root->t->names), static_cast<std::size_t>(n));
  EXPECT_EQ(run.globals.node_id_counter.get(), before + n - 1);
  EXPECT_EQ(o.root->id, before + n - 2);
}

}  // namespace
}  // namespace ombrel
