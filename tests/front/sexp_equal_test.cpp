/*
 * Checks structural equality of s-expressions and the accessors that unwrap a symbol or an
 * integer. Most inputs are source text that sx turns into a form, while attributes on lists, bare
 * fields and very large lists are built directly through the constructors. Each test opens a
 * Session before it builds any form. Equality is judged on separately built operands, so matching
 * content has to be enough, and failing accessors are judged by the exact text they print.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "front/sexp_equal.h"
#include "tests/front/first_form.h"
#include "tests/support/outcome.h"

namespace ombrel {
namespace {

using test::sx;

TEST(SexpEqual, StructuralTable) {
  Session session;
  // Length mismatches appear in both orders, (a b) against (a b c) and the reverse, so running out
  // of either side first is covered. Record fields compare by position: {a=1 b=2} differs from
  // {b=2 a=1}. The spellings :x and nil:x must give equal symbols.
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"()", "()", true},
      {"()", "(a)", false},
      {"(a b)", "(a b c)", false},
      {"(a b c)", "(a b)", false},
      {"(a (b c) d)", "(a (b c) d)", true},
      {"(a (b c) d)", "(a (b x) d)", false},
      {"(a b)", "#(a b)", false},
      {"#(a b)", "#(a b)", true},
      {"#()", "()", false},
      {"1", "\"1\"", false},
      {"1", "1", true},
      {"-7", "7", false},
      {"\"abc\"", "\"abc\"", true},
      {"\"ab\"", "\"abc\"", false},
      {"\"abc\"", "\"ab\"", false},
      {"\"\"", "\"\"", true},
      {"#\\x", "#\\x", true},
      {"#\\x", "#\\y", false},
      {"#t", "#t", true},
      {"#t", "#f", false},
      {"#u", "#u", true},
      {"#u", "#f", false},
      {"{a=1 b=2}", "{a=1 b=2}", true},
      {"{a=1 b=2}", "{b=2 a=1}", false},
      {"{a=1}", "{a=1 ...}", false},
      {"{a=1 ...}", "{a=1 ...}", true},
      {"{a=1 ...}", "{a=2 ...}", false},
      {"{a=(x y)}", "{a=(x y)}", true},
      {"{}", "{}", true},
      {":x", "nil:x", true},
      {"dt:x", "dt:x", true},
      {"dt:x", "other:x", false},
      {"dt:x", "dt:y", false},
      {"a.b", "a.b", true},
      {"a.b", "a.c", false},
      {"a.b.c", "a.b.c", true},
      {"a", "a", true},
      {"a", "b", false},
  };
  for (const auto& c : cases) {
    // The two source texts are streamed so that a failure names its row, and the loop goes on to
    // the remaining rows.
    EXPECT_EQ(sexp_eq(sx(c.a), sx(c.b)), c.equal) << c.a << " vs " << c.b;
  }
  // An attribute of a list has no text of its own: (f x).y reads as two forms.
  auto dot_y = [](const char* object) { return sexp_attribute(sx(object), intern("y")); };
  // Both attributes are y, so only the object underneath can tell these apart.
  EXPECT_FALSE(sexp_eq(dot_y("(f x)"), dot_y("(f z)")));
  EXPECT_TRUE(sexp_eq(dot_y("(f x)"), dot_y("(f x)")));
}

TEST(SexpEqual, FieldsCompareNameThenValue) {
  Session session;
  const Sexp* one = sexp_int(1);
  EXPECT_TRUE(field_eq(field_t(intern("a"), one), field_t(intern("a"), sexp_int(1))));
  // Sharing one value object leaves the name as the sole difference.
  EXPECT_FALSE(field_eq(field_t(intern("a"), one), field_t(intern("b"), one)));
  EXPECT_FALSE(field_eq(field_t(intern("a"), one), field_t(intern("a"), sexp_int(2))));
  EXPECT_TRUE(field_eq(field_t(sym::ellipsis, sexp_bool(false)), field_t(sym::ellipsis, sexp_bool(false))));
}

TEST(SexpEqual, LongAndDeepInputs) {
  Session session;
  // Every call allocates a fresh list of 1000000 integers, so the two operands share no list
  // cells.
  auto long_list = [] {
    ListBuilder<const Sexp*> b;
    for (int i = 0; i < 1000000; ++i) b.push(sexp_int(i));
    return sexp_list(b.finish());
  };
  EXPECT_TRUE(sexp_eq(long_list(), long_list()));
  // Wraps the leaf in 10000 one-element lists; deep(1) and deep(2) differ only at the innermost
  // integer, so a correct answer needs the full descent.
  auto deep = [](int leaf) {
    const Sexp* s = sexp_int(leaf);
    for (int i = 0; i < 10000; ++i) s = sexp_list(cons(s, SexpList{nullptr}));
    return s;
  };
  EXPECT_TRUE(sexp_eq(deep(1), deep(1)));
  EXPECT_FALSE(sexp_eq(deep(1), deep(2)));
}

TEST(SexpAccessors, PayloadOrFatalReport) {
  Session session;
  EXPECT_EQ(sexp_to_symbol(sx("abc")), intern("abc"));
  EXPECT_EQ(sexp_to_int(sx("-42")), -42);
  struct Case {
    // Deferred in a function so that the failing accessor runs inside outcome_of, which collects
    // its output.
    std::function<void()> call;
    std::string out;
  } cases[] = {
      {[] { sexp_to_int(sx("\"abc\"")); },
       "\nsexp->int \n***\nRuntime Error, halting: {u2 \"abc\"}\n{u2 \"abc\"}\n"},
      {[] { sexp_to_symbol(sx("3")); }, "\nsexp->symbol \n***\nRuntime Error, halting: {u5 3}\n{u5 3}\n"},
      {[] { sexp_to_symbol(sx("(a)")); },
       "\nsexp->symbol \n***\nRuntime Error, halting: {u0 ({u1 a})}\n{u0 ({u1 a})}\n"},
      {[] { sexp_to_int(sx("#u")); }, "\nsexp->int \n***\nRuntime Error, halting: <u6>\n<u6>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(testing::outcome_of([&](Console&) { c.call(); }).out, c.out);
}

}  // namespace
}  // namespace ombrel
