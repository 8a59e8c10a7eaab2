// Substitution elimination: what each reference and assignment names afterwards, and the binders that
// would capture a replaced name.
#include <gtest/gtest.h>

#include "analysis/rename.h"
#include "analysis/subst.h"
#include "tests/support/node_run.h"

namespace ombrel {
namespace {

using test::convert;
using test::NodeRun;
using test::shape;

TEST(Subst, ReferencesNameTheTarget) {
  const std::pair<const char*, const char*> cases[] = {
      // No substitution: the same nodes, the same names.
      {"(f x (function g (y) y))", "5:call[0:f 1:x 4:fn g(y)[3:seq[2:y]]]"},
      {"(let_subst (a m1) (f a))", "2:call[0:f 1:m1]"},
      // Resolved at the substitution: composes with the one around it.
      {"(let_subst (a b) (let_subst (c a) c))", "0:b"},
      // Replaced once: the result is not looked up again.
      {"(let_subst (a b) (let_subst (b c) a))", "0:b"},
      // The newest pair wins.
      {"(let_subst (a b) (begin a (let_subst (a c) a)))", "3:seq[0:b 1:c]"},
      {"(let_subst (a m1) (begin a (function g (a) a)))", "4:seq[0:m1 3:fn g(a)[2:seq[1:a]]]"},
      // A let's name drops its pair only where it is bound: the inits after it and the body.
      {"(let_subst (a m1) (let-splat ((a a)) a))", "3:let(a)[0:m1 2:seq[1:a]]"},
      {"(let_subst (a m1) (let-splat ((b a) (a a) (c a)) (f b a c)))",
       "9:let(b a c)[0:m1 1:m1 2:a 8:seq[7:call[3:f 4:b 5:a 6:c]]]"},
      // The pair of a subject that is its own match variable.
      {"(let_subst (x x) (let-splat ((x x)) x))", "3:let(x)[0:x 2:seq[1:x]]"},
      {"(let_subst (a m1) (letrec ((a a)) a))", "3:fix(a)[0:a 2:seq[1:a]]"},
      {"(let_subst (a m1) (let_subst (b m2) (g a b)))", "3:call[0:g 1:m1 2:m2]"},
      // The function's own name shadows nothing and is not replaced.
      {"(let_subst (a m1) (function a () a))", "2:fn a()[1:seq[0:m1]]"},
  };
  for (const auto& [text, expected] : cases) {
    NodeRun run;
    EXPECT_EQ(shape(subst_elimination(convert(text))), expected) << text;
  }
}

// A binder between the substitution and the use that rebinds the target gets a name of its own, so the
// replaced reference still denotes the binding the target denoted at the substitution.
TEST(Subst, BindersOfTheTargetDoNotCapture) {
  const std::pair<const char*, const char*> cases[] = {
      {"(let_subst (a m1) (let-splat ((m1 5)) a))", "3:let(m1[1])[0:'5 2:seq[1:m1]]"},
      {"(let_subst (a m1) (let-splat ((m1 5)) (f a m1)))", "6:let(m1[1])[0:'5 5:seq[4:call[1:f 2:m1 3:m1[1]]]]"},
      // The let's own init is outside its binding: m1 there is still the outer one.
      {"(let_subst (a m1) (let-splat ((m1 m1) (y m1)) a))", "4:let(m1[1] y)[0:m1 1:m1[1] 3:seq[2:m1]]"},
      {"(let_subst (a x) (function g (x) (h a x)))", "5:fn g(x[1])[4:seq[3:call[0:h 1:x 2:x[1]]]]"},
      {"(let_subst (a m1) (letrec ((m1 (function m1 () a))) m1))",
       "5:fix(m1[1])[2:fn m1[1]()[1:seq[0:m1]] 4:seq[3:m1[1]]]"},
      // A substitution inside the renamed binder resolves its target to the new name.
      {"(let_subst (a x) (let-splat ((x 1)) (let_subst (b x) (f a b))))",
       "7:let(x[1])[0:'1 6:seq[4:call[1:f 2:x 3:x[1]]]]"},
      // The same target bound again further in gets a name that the pairs in force do not use.
      {"(let_subst (a x) (let-splat ((x 1)) (let_subst (b x) (let-splat ((x 2)) (f a b x)))))",
       "11:let(x[1])[0:'1 10:seq[8:let(x[2])[1:'2 7:seq[6:call[2:f 3:x 4:x[1] 5:x[2]]]]]]"},
      // The binder that rebinds the substitution's own name drops the pair; nothing to rename.
      {"(let_subst (a m1) (let-splat ((a 1) (m1 2)) a))", "4:let(a m1)[0:'1 1:'2 3:seq[2:a]]"},
      // Rebound before the name is: the inits in between still replace it.
      {"(let_subst (a m1) (let-splat ((m1 5) (b a) (a 6)) (f a b m1)))",
       "9:let(m1[1] b a)[0:'5 1:m1 2:'6 8:seq[7:call[3:f 4:a 5:b 6:m1[1]]]]"},
      // ... and when none of them names it, nothing is replaced and the binder keeps its name.
      {"(let_subst (a m1) (let-splat ((m1 5) (b 7) (a 6)) (f a b m1)))",
       "9:let(m1 b a)[0:'5 1:'7 2:'6 8:seq[7:call[3:f 4:a 5:b 6:m1]]]"},
      {"(let_subst (a m1) (let-splat ((m1 5) (b 7) (a a)) a))", "5:let(m1[1] b a)[0:'5 1:'7 2:m1 4:seq[3:a]]"},
  };
  for (const auto& [text, expected] : cases) {
    NodeRun run;
    EXPECT_EQ(shape(subst_elimination(convert(text))), expected) << text;
  }
}

// Where the name or its target is assigned somewhere in the tree, an alias would let the assignment
// of one change the other: a let binds the name to the target's value at the substitution instead.
TEST(Subst, AnAssignedNameOrTargetIsBoundNotAliased) {
  const std::pair<const char*, const char*> cases[] = {
      {"(let_subst (a m1) (set! a 1))", "4:let(a)[3:m1 1:set! a[0:'1]]"},
      {"(let_subst (a x) (begin (set! x 5) a))", "6:let(a)[5:x 3:seq[1:set! x[0:'5] 2:a]]"},
      // An assignment anywhere counts, also outside the substitution.
      {"(begin (set! x 5) (let_subst (a x) a))", "4:seq[1:set! x[0:'5] 6:let(a)[5:x 2:a]]"},
      // The outer alias is a let, so the inner one names its variable; an unrelated assignment changes
      // nothing.
      {"(let_subst (a b) (let_subst (c a) (begin (set! b 1) c)))", "7:let(a)[6:b 3:seq[1:set! b[0:'1] 2:a]]"},
      {"(let_subst (a b) (let_subst (c a) (begin (set! y 1) c)))", "3:seq[1:set! y[0:'1] 2:b]"},
      // The bound name is in scope in the inits of a let further in that binds it again.
      {"(let_subst (a m1) (begin (set! a 1) (let-splat ((a a)) a)))",
       "9:let(a)[8:m1 6:seq[1:set! a[0:'1] 5:let(a)[2:a 4:seq[3:a]]]]"},
      // The let is an ordinary binding: a binder of the old target further in captures nothing.
      {"(let_subst (a m1) (begin (set! a 1) (let-splat ((m1 5)) a)))",
       "9:let(a)[8:m1 6:seq[1:set! a[0:'1] 5:let(m1)[2:'5 4:seq[3:a]]]]"},
  };
  for (const auto& [text, expected] : cases) {
    NodeRun run;
    EXPECT_EQ(shape(subst_elimination(convert(text))), expected) << text;
  }
}

TEST(Subst, TheMatchSubjectCaseRenamesToTheOuterBinding) {
  // (match x with a -> (let ((x 5)) a)) inside a function of x: a stands for the formal x, not the 5.
  NodeRun run;
  Node* tree = subst_elimination(convert("(function f (x) (let_subst (a x) (let-splat ((x 5)) a)))"));
  rename_tree(tree);
  EXPECT_EQ(shape(tree), "6:fn f(x_0)[5:seq[3:let(x[1]_1)[0:'5 2:seq[1:x_0]]]]");
}

TEST(Subst, RemovedNodesLeaveSizesAndOtherFieldsAlone) {
  NodeRun run;
  Node* call = convert("(f (let_subst (a b) (let_subst (c d) a)))");
  EXPECT_EQ(call->size, 5);
  call->flags = 4;
  Node* out = subst_elimination(call);
  EXPECT_EQ(out, call);
  EXPECT_EQ(shape(out), "4:call[0:f 1:b]");
  EXPECT_EQ(out->size, 5);
  EXPECT_EQ(out->flags, 4);
  EXPECT_EQ(out->id, 4);
}

TEST(Subst, ShadowAndLookup) {
  NodeRun run;
  const Symbol *a = intern("a"), *b = intern("b"), *c = intern("c");
  Renamings r = cons(Pair<const Symbol*, const Symbol*>{a, b}, cons(Pair<const Symbol*, const Symbol*>{c, a},
                                                                    cons(Pair<const Symbol*, const Symbol*>{a, c}, Renamings{nullptr})));
  EXPECT_EQ(lookup(a, r), b);
  EXPECT_EQ(lookup(b, r), b);
  Renamings s = shadow(cons(a, List<const Symbol*>{nullptr}), r);
  ASSERT_EQ(length(s), 1u);
  EXPECT_EQ(s->head.first, c);
  EXPECT_EQ(shadow(nullptr, r), r);
}

}  // namespace
}  // namespace ombrel
