// Variable renaming: the serial of every binder and the binder every reference resolves to.
#include <gtest/gtest.h>

#include "analysis/rename.h"
#include "tests/support/node_run.h"

namespace ombrel {
namespace {

using test::convert;
using test::NodeRun;
using test::shape;

TEST(Rename, SerialsAndScopes) {
  const std::pair<const char*, const char*> cases[] = {
      // No binders: no serial, no change.
      {"(f x)", "2:call[0:f 1:x]"},
      // Equal formals: the first is found.
      {"(function f (x x) x)", "2:fn f(x_0 x_1)[1:seq[0:x_0]]"},
      // A let's second x sees the first; the body the second.
      {"(let-splat ((x 1) (x x)) x)", "4:let(x_0 x_1)[0:'1 1:x_0 3:seq[2:x_1]]"},
      // A let name is not in scope in its own init.
      {"(let-splat ((x x)) x)", "3:let(x_0)[0:x 2:seq[1:x_0]]"},
      {"(function g (x) (let-splat ((x x)) x))", "5:fn g(x_0)[4:seq[3:let(x_1)[0:x_0 2:seq[1:x_1]]]]"},
      // A fix's names before its inits' binders; the functions take their binders' names.
      {"(fix (a b) ((function a (x) (b x)) (function b (y) (a y))) 0)",
       "12:fix(a_0 b_1)[4:fn a_0(x_2)[3:seq[2:call[0:b_1 1:x_2]]] 9:fn b_1(y_3)[8:seq[7:call[5:a_0 6:y_3]]] "
       "11:seq[10:'0]]"},
      // A let's name after the binders inside its init.
      {"(let-splat ((a (let-splat ((b 1)) b)) (c 2)) c)", "7:let(a_1 c_2)[3:let(b_0)[0:'1 2:seq[1:b_0]] 4:'2 6:seq[5:c_2]]"},
      // Anonymous functions take their node's id; a reference to the let uses the let's name.
      {"(let-splat ((f (function lambda (x) x))) f)", "5:let(f_1)[2:fn lambda_2(x_0)[1:seq[0:x_0]] 4:seq[3:f_1]]"},
      // The name lookup comes before the lambda test.
      {"(let-splat ((lambda 1)) (function lambda () 1))", "5:let(lambda_0)[0:'1 4:seq[3:fn lambda_0()[2:seq[1:'1]]]]"},
      // A function's own name is looked up outside its formals.
      {"(function f (f) f)", "2:fn f(f_0)[1:seq[0:f_0]]"},
      // Unbound names stay; the assigned value is still walked.
      {"(set! q (let-splat ((z 1)) z))", "4:set! q[3:let(z_0)[0:'1 2:seq[1:z_0]]]"},
      // A substitution node keeps its names; its body is walked.
      {"(let-splat ((a 1)) (let_subst (a b) a))", "4:let(a_0)[0:'1 3:seq[2:subst a->b[1:a_0]]]"},
  };
  for (const auto& [text, expected] : cases) {
    NodeRun run;
    Node* tree = convert(text);
    rename_tree(tree);
    EXPECT_EQ(shape(tree), expected) << text;
  }
}

TEST(Rename, TheTableKeepsTheFirstRecordPerName) {
  NodeRun run;
  VardefTable table;
  Node* tree = convert("(function f (x y x) x)");
  rename_tree(tree, table);
  Maybe<Vardef*> x = table.lookup(intern("x"));
  ASSERT_TRUE(x);
  EXPECT_EQ((*x)->serial, 0);
  EXPECT_EQ(table.add(intern("x"))->serial, 3);
  EXPECT_EQ((*table.lookup(intern("x")))->serial, 0);
  EXPECT_FALSE(table.lookup(intern("f")));
}

TEST(Rename, WideFixOfManyNames) {
  NodeRun run;
  std::string names, inits, body;
  for (int i = 0; i < 5000; ++i) {
    names += " n" + std::to_string(i);
    inits += " (function n" + std::to_string(i) + " () n" + std::to_string((i * 7) % 5000) + ")";
  }
  Node* tree = convert("(fix (" + names + ") (" + inits + ") n4999)");
  rename_tree(tree);
  Node* f = tree->subs->tail->head;  // the second binding: n1, whose body names n7
  EXPECT_EQ(f->t->name->name, "n1_1");
  EXPECT_EQ(f->subs->head->subs->head->t->name->name, "n7_7");
  EXPECT_EQ(last(tree->subs)->subs->head->t->name->name, "n4999_4999");
}

}  // namespace
}  // namespace ombrel
