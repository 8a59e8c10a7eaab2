// Escape analysis: which functions escape, which variables are free in them, and the flags on the
// finished round's tree.
#include <gtest/gtest.h>

#include "analysis/escape.h"
#include "analysis/round.h"
#include "analysis/simpleopt.h"
#include "tests/analysis/optim_fixture.h"

namespace ombrel {
namespace {

using test::counted;
using test::fatal_of;
using test::names_with;
using test::OptimRun;
using test::report1;
using test::shape;

TEST(Escape, WhatEscapes) {
  const std::pair<const char*, const char*> cases[] = {
      // Only called by name: nothing escapes, nothing is walked.
      {"(fix (f) ((function f (x) x)) (f 1))", ""},
      // Applied on the spot: the parent is a call, not a fix. g is free in it.
      {"(fix (g) ((function g (y) y)) ((function h (x) (g x)) 1))", "g h"},
      // Passed as an argument; its formal is bound inside it, g is free.
      {"(fix (f g) ((function f (x) (g x)) (function g (y) y)) (f f))", "f g"},
      // A let init, an assigned value, a primitive's operand, a C expression's argument.
      {"(fix (f) ((function f (x) x)) (let-splat ((k f)) k))", "f"},
      {"(fix (f q) ((function f (x) x) 0) (set! q f))", "f"},
      {"(fix (f) ((function f (x) x)) (%vector (vector) f))", "f"},
      {"(fix (f) ((function f (x) x)) (%%cexp (int -> int) \"%0\" f))", "f"},
      // Returned by a function body.
      {"(fix (f g) ((function f (x) x) (function g () f)) (g))", "f"},
      // Assigning to a function's name is no use of it as a value.
      {"(fix (f) ((function f (x) x)) (set! f 1))", ""},
      // Calls and arguments of a formal mark nothing in the first walk.
      {"(fix (f) ((function f (k) (k k))) (f 1))", ""},
  };
  for (const auto& [text, expected] : cases) {
    OptimRun r;
    Node* tree = counted(text, r.context);
    escape_analysis(tree, r.context);
    EXPECT_EQ(names_with(r.context, vflag_escapes), expected) << text;
  }
}

TEST(Escape, FreeVariablesOfAnEscapingFunction) {
  OptimRun r;
  // h escapes; a is its own formal, b the enclosing function's, z a let inside it (used in its own init).
  Node* tree = counted(
      "(fix (outer) ((function outer (b) (function h (a) a b (let-splat ((z z)) z)))) (outer 1))", r.context);
  escape_analysis(tree, r.context);
  EXPECT_EQ(names_with(r.context, vflag_escapes), "b h");
}

TEST(Escape, ANestedEscapingFunctionIsWalkedFromItsOwnEntryToo) {
  OptimRun r;
  // Inside outer's walk c is bound; inner escapes on its own, so c is marked from inner's walk.
  Node* tree = counted("((function outer (c) (function inner () c)) 1)", r.context);
  escape_analysis(tree, r.context);
  EXPECT_EQ(names_with(r.context, vflag_escapes), "outer c inner");
}

TEST(Escape, TheFixBodyIsTheFixValue) {
  // The function standing as a fix's body is its value and escapes, and its free m with it; an init of
  // the fix does not. The simple rewrites put the function itself there. (lambda is one of the
  // compiler's own symbols, so it comes first.)
  OptimRun r;
  Console console;
  console.capture();
  Node* tree = test::convert(
      "(fix (mk) ((function mk (m) (fix (h) ((function h () m)) (function lambda () m)))) (mk 1))");
  tree = do_simple_optimizations(console, tree);
  ASSERT_EQ(shape(tree->subs->head->subs->head),
            "7:fix(h)[2:fn h()[0:m] 5:fn lambda()[3:m]]");
  test::count_usage(tree, r.context);
  escape_analysis(tree, r.context);
  EXPECT_EQ(names_with(r.context, vflag_escapes), "lambda m");
}

TEST(Escape, ThePlaceholderParentTakesOneNodeId) {
  OptimRun r;
  Node* tree = counted("(fix (f) ((function f (x) x)) (f 1))", r.context);
  const std::int64_t before = r.run.globals.node_id_counter.get();
  escape_analysis(tree, r.context);
  EXPECT_EQ(r.run.globals.node_id_counter.get(), before + 1);
  // The step on a finished tree makes none.
  flag_escapes_of_result(tree, r.context);
  EXPECT_EQ(r.run.globals.node_id_counter.get(), before + 1);
}

TEST(Escape, AListedNameWithoutAFunctionFails) {
  OptimRun r;
  Node* tree = counted("(fix (f) ((function f (x) x)) (f f))", r.context);
  r.context.functions = nullptr;
  EXPECT_EQ(fatal_of([&] { escape_analysis(tree, r.context); }).report,
            report1("find-escaping-funs: failed lookup", "f"));
}

TEST(Escape, BoundListsGivenByTheCaller) {
  OptimRun r;
  Node* tree = counted("(fix (g v w) ((function g (y) (set! w y) v) 0 0) (g 1))", r.context);
  maybe_var_escapes(r.context, intern("y"), cons(intern("y"), List<const Symbol*>{nullptr}));
  EXPECT_EQ(names_with(r.context, vflag_escapes), "");
  find_escaping_variables(tree->subs->head, cons(intern("v"), List<const Symbol*>{nullptr}), r.context);
  // A varset's name is tested like a reference; the function's own formal is bound.
  EXPECT_EQ(names_with(r.context, vflag_escapes), "w");
}

// A closure returned through an inlined copy: its free variable is a let name the copy introduced,
// which only the flags found on the round's result cover.
TEST(Escape, CopiesOfTheRoundAreCovered) {
  OptimRun r;
  Console console;
  console.capture();
  Node* tree = test::convert(
      "(fix (app const) ((function app (k x) (k x)) (function const (v) (function lambda () v)))"
      " (app const (%%cexp (int -> int) \"%0+1\" 5)))");
  tree = do_one_round(console, tree, r.context);
  tree = do_one_round(console, tree, r.context);
  // const stays bound around let (x_i0) [cexp] (function lambda_i0 () x_i0).
  Node* let = last(tree->subs);
  ASSERT_TRUE(let->is(NodeKind::Let)) << test::shape(tree);
  const Symbol* x = let->t->names->head;
  EXPECT_EQ(x->name, "x_i0");
  EXPECT_TRUE(test::has_vflag(r.context, x->name, vflag_escapes));
  EXPECT_FALSE(test::has_vflag(r.context, x->name, vflag_function));
}

// Where the copies bring no name into an escaping function, the result adds nothing: the flags are those
// the round's own analysis found (f is copied into the body as (g g)).
TEST(Escape, WhereCopiesBringNoNewFreeNameTheResultAddsNoFlag) {
  const char* text =
      "(fix (f g big) ((function f (x) (g x)) (function g (y) y)"
      " (function big (z) (z z z z z z z z z z z z z))) (f g) (big 1) (big 2))";
  OptimRun before;
  Node* tree = counted(text, before.context);
  escape_analysis(tree, before.context);
  OptimRun after;
  Console console;
  console.capture();
  Node* round = test::convert(text);
  do_one_round(console, round, after.context);
  EXPECT_EQ(names_with(after.context, vflag_escapes), names_with(before.context, vflag_escapes));
  EXPECT_EQ(names_with(after.context, vflag_escapes), "g");
}

}  // namespace
}  // namespace ombrel
