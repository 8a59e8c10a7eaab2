/*
 * Checks the text type_repr gives for a type: variables as t and their id, predicates as a name
 * with arguments in parentheses, arrows in infix form. The text describes the object given and
 * ignores union links, so a joined type must be resolved before printing if the joined form is
 * wanted.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/entry.h"
#include "tests/types/type_fixture.h"
#include "types/type.h"

namespace ombrel {
namespace {

using test::P;
using test::TypeRun;

// An arrow keeps its result as the first argument, so arrow(int, char) prints as char->int. One
// parameter stands bare, while none or several are put in parentheses; an arrow without even a
// result prints as a plain name.
TEST(TypeRepr, Table) {
  TypeRun run;
  const Type* i = run.types.int_type;
  const Type* c = run.types.char_type;
  const Type* s = run.types.string_type;
  const Type* t0 = new_tvar();
  // Uses up ids 1 to 4, so that the next variable is t5.
  for (int n = 1; n < 5; ++n) new_tvar();
  const Type* t5 = new_tvar();
  struct Case {
    const Type* t;
    std::string want;
  } cases[] = {
      {t0, "t0"},
      {t5, "t5"},
      {i, "int"},
      {P("arrow", {i, c}), "char->int"},
      {P("arrow", {i, c, s}), "(char, string)->int"},
      {P("arrow", {i}), "()->int"},
      {P("arrow"), "arrow"},
      // No parentheses around an arrow argument or result.
      {P("arrow", {i, P("arrow", {i, i})}), "int->int->int"},
      {P("arrow", {P("arrow", {i, i}), i}), "int->int->int"},
      {P("arrow", {P("arrow", {i}), P("arrow", {c, s, t0})}), "(string, t0)->char->()->int"},
      {P("list", {t5}), "list(t5)"},
      {P("moo", {t5, P("list", {t5})}), "moo(t5, list(t5))"},
      {P("rproduct", {rlabel(P("a"), P("pre", {i}), P("rdefault", {P("abs")}))}),
       "rproduct(rlabel(a, pre(int), rdefault(abs)))"},
      {P("?"), "?"},
      {P("product", {i, c, s}), "product(int, char, string)"},
  };
  for (const auto& k : cases) EXPECT_EQ(type_repr(k.t), k.want);
}

// type_find confirms that the join took effect, so the unchanged text comes from the printing and
// not from a missing link.
TEST(TypeRepr, DoesNotFollowLinks) {
  TypeRun run;
  const Type* v = new_tvar();
  const Type* l = P("list", {v});
  type_union(v, run.types.int_type);
  EXPECT_EQ(type_find(v), run.types.int_type);
  EXPECT_EQ(type_repr(v), "t0");
  EXPECT_EQ(type_repr(l), "list(t0)");
}

TEST(TypeRepr, AppendsToTheBuffer) {
  TypeRun run;
  std::string out = "type: ";
  type_repr(out, P("vector", {run.types.char_type}));
  EXPECT_EQ(out, "type: vector(char)");
}

// Covers nesting and width separately. The nested type needs the big stack because printing goes
// down 100000 levels.
TEST(TypeRepr, DeepAndWideTypes) {
  EXPECT_EQ(on_big_stack([] {
    TypeRun run;
    const int depth = 100000;
    const Type* t = run.types.int_type;
    for (int n = 0; n < depth; ++n) t = P("vector", {t});
    std::string want;
    for (int n = 0; n < depth; ++n) want += "vector(";
    want += "int";
    want += std::string(depth, ')');
    EXPECT_EQ(type_repr(t), want);

    ListBuilder<const Type*> args;
    for (int n = 0; n < depth; ++n) args.push(run.types.char_type);
    const std::string text = type_repr(pred(intern("f"), args.finish()));
    // The wide form counts six characters for each "char, ", less the two of the separator missing
    // after the last: 3 + 600000 - 2.
    EXPECT_EQ(text.size(), std::string("f()").size() + depth * std::string("char, ").size() - 2);
    return 0;
  }), 0);
}

}  // namespace
}  // namespace ombrel
