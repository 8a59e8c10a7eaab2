#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/entry.h"
#include "front/sexp_print.h"
#include "tests/front/first_form.h"

namespace ombrel {
namespace {

using test::sx;

SexpList items(std::initializer_list<const Sexp*> xs) {
  ListBuilder<const Sexp*> b;
  for (const Sexp* x : xs) b.push(x);
  return b.finish();
}

std::string pp_text(const Sexp* s, int depth = 0) {
  Console console;
  console.capture();
  pp(console, depth, s);
  return console.captured();
}

TEST(Repr, OneLineTextTable) {
  Session session;
  struct Case {
    const Sexp* s;
    std::string want;
  } cases[] = {
      {sx("()"), "()"},
      {sx("#()"), "#()"},
      {sx("{}"), "{}"},
      {sx("(f #\\x 12 -3 #t #u)"), "(f #\\x 12 -3 #t #u)"},
      {sx("(#f 0)"), "(#f 0)"},
      {sexp_string("a b"), "\"a b\""},
      {sx("(a (b c))"), "(a (b c))"},
      {sx("{a=1 ...}"), "{a=1 ...}"},
      {sexp_record(cons(field_t(sym::ellipsis, sexp_int(7)), FieldList{nullptr})), "{...}"},
      {sx("{a={b=2}}"), "{a={b=2}}"},
      {sx(":alt"), ":alt"},
      {sx("dt:alt"), "dt:alt"},
      {sx("nil:alt"), ":alt"},
      {sx("a.b.c"), "a.b.c"},
      {sexp_attribute(sx("(f x)"), intern("y")), "(f x).y"},  // no text reads as this
      {sx("#(1 (2) \"s\")"), "#(1 (2) \"s\")"},
      {sexp_string("say \"hi\"\\"), "\"say \"hi\"\\\""},
      {sexp_string("two\nlines"), "\"two\nlines\""},
      {sexp_char('\n'), "#\\\n"},
      {sexp_char(' '), "#\\ "},
      {sexp_char(kEofChar), std::string("#\\\x01", 3)},
      {sexp_char(0), std::string("#\\\0", 3)},
      {sexp_int(-9223372036854775807LL - 1), "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(repr(c.s), c.want);
    EXPECT_EQ(pp_size(c.s), static_cast<std::int64_t>(c.want.size())) << c.want;
  }
}

TEST(Repr, Fields) {
  Session session;
  EXPECT_EQ(repr_field(field_t(intern("a"), sx("{b=2}"))), "a={b=2}");
  EXPECT_EQ(repr_field(field_t(sym::ellipsis, sx("(x y)"))), "...");
  EXPECT_EQ(pp_size_field(field_t(sym::ellipsis, sx("(x y)"))), 3);
  EXPECT_EQ(pp_size_field(field_t(intern("ab"), sx("(x y)"))), 8);
}

// Nesting recurses per level, as the compiler does on its big stack.
TEST(Repr, DeepAndLongInput) {
  EXPECT_EQ(on_big_stack([] {
    Session session;
    const Sexp* deep = sexp_int(1);
    for (int i = 0; i < 1000000; ++i) deep = sexp_list(cons(deep, SexpList{nullptr}));
    EXPECT_EQ(repr(deep).size(), 2000001u);
    EXPECT_EQ(pp_size(deep), 2000001);
    ListBuilder<const Sexp*> b;
    for (int i = 0; i < 1000000; ++i) b.push(sexp_symbol(intern("x")));
    const Sexp* wide = sexp_list(b.finish());
    EXPECT_EQ(repr(wide).size(), 2000001u);
    EXPECT_EQ(pp_size(wide), 2000001);
    return 0;
  }), 0);
}

TEST(Indent, TwoBlanksPerLevel) {
  Session session;
  for (auto [levels, want] : {std::pair{0, ""}, std::pair{1, "  "}, std::pair{3, "      "}}) {
    Console console;
    console.capture();
    indent(console, levels);
    EXPECT_EQ(console.captured(), want);
  }
}

// A symbol whose name makes a list of exactly `width` characters: (name).
const Sexp* list_of_width(int width) {
  return sexp_list(cons(sexp_symbol(intern(std::string(width - 2, 'a'))), SexpList{nullptr}));
}

TEST(PrettyPrint, WidthThreshold) {
  Session session;
  const std::string s38(38, 's'), s39(39, 's');
  const Sexp* w79 = sexp_list(items({sexp_symbol(intern(s38)), sexp_symbol(intern(s38))}));
  const Sexp* w80 = sexp_list(items({sexp_symbol(intern(s38)), sexp_symbol(intern(s39))}));
  ASSERT_EQ(pp_size(w79), 79);
  ASSERT_EQ(pp_size(w80), 80);
  struct Case {
    const Sexp* s;
    int depth;
    std::string want;
  } cases[] = {
      {w79, 0, "(" + s38 + " " + s38 + ")"},
      {w80, 0, "(" + s38 + "\n  " + s39 + ")"},
      {w80, 2, "(" + s38 + "\n      " + s39 + ")"},
      // Only the expression's own width counts, not the indentation in front of it.
      {sexp_list(items({sexp_symbol(intern("define")), list_of_width(79), list_of_width(79)})), 3,
       "(define\n        " + repr(list_of_width(79)) + "\n        " + repr(list_of_width(79)) + ")"},
      // One element: no line break however wide.
      {list_of_width(90), 0, repr(list_of_width(90))},
      {sexp_list(cons(list_of_width(90), SexpList{nullptr})), 0, "(" + repr(list_of_width(90)) + ")"},
      {sexp_string(std::string(100, 'q')), 0, "\"" + std::string(100, 'q') + "\""},
      {sexp_vector(items({sexp_symbol(intern(s38)), sexp_symbol(intern(s39))})), 0,
       "#(" + s38 + " " + s39 + ")"},
      {sexp_record(cons(field_t(intern(s38), sexp_symbol(intern(s39))), FieldList{nullptr})), 0,
       "{" + s38 + "=" + s39 + "}"},
      {sx("()"), 0, "()"},
  };
  for (const auto& c : cases) EXPECT_EQ(pp_text(c.s, c.depth), c.want);
}

TEST(PrettyPrint, BrokenHeadSharesIndentation) {
  Session session;
  const std::string s38(38, 'h'), s39(39, 'h');
  const Sexp* head = sexp_list(items({sexp_symbol(intern(s38)), sexp_symbol(intern(s39))}));
  const Sexp* outer = sexp_list(items({head, sexp_symbol(intern("tail"))}));
  EXPECT_EQ(pp_text(outer, 1), "((" + s38 + "\n    " + s39 + ")\n    tail)");
}

// The one-line test of a list whose first element nests: the whole width counts, measured through
// every kind of nesting, exactly at the threshold.
TEST(PrettyPrint, NestedFirstElementAtThreshold) {
  Session session;
  const Sexp* t = sexp_symbol(intern("t"));
  auto one = [](const Sexp* x) { return SexpList{cons(x, SexpList{nullptr})}; };
  auto leaf = [](int width) { return sexp_symbol(intern(std::string(width, 'z'))); };
  // Each builds an expression of exactly the given width, ten levels deep.
  std::function<const Sexp*(int)> builders[] = {
      [&](int w) {
        const Sexp* x = leaf(w - 20);
        for (int i = 0; i < 10; ++i) x = sexp_list(one(x));
        return x;
      },
      [&](int w) {
        const Sexp* x = leaf(w - 30);
        for (int i = 0; i < 10; ++i) x = sexp_vector(one(x));
        return x;
      },
      [&](int w) {
        const Sexp* x = leaf(w - 40);
        for (int i = 0; i < 10; ++i) x = sexp_record(cons(field_t(intern("a"), x), FieldList{nullptr}));
        return x;
      },
      [&](int w) {
        const Sexp* x = leaf(w - 40);
        for (int i = 0; i < 10; ++i) x = sexp_attribute(sexp_list(one(x)), intern("y"));
        return x;
      },
  };
  for (const auto& build : builders) {
    // (F t) is four wider than F.
    const Sexp* f75 = build(75);
    const Sexp* f76 = build(76);
    ASSERT_EQ(pp_size(f75), 75);
    ASSERT_EQ(pp_size(f76), 76);
    EXPECT_EQ(pp_text(sexp_list(items({f75, t}))), "(" + repr(f75) + " t)");
    EXPECT_EQ(pp_text(sexp_list(items({f76, t}))), "(" + repr(f76) + "\n  t)");
  }
  // An attribute is never broken, not even around a wide list.
  const Sexp* wide = sexp_attribute(sexp_list(items({leaf(40), leaf(40)})), intern("y"));
  EXPECT_EQ(pp_text(wide), repr(wide));
}

// Each level's one-line test looks at no more than the threshold's worth of its expression, so a
// chain nested in first position is printed in linear time.
TEST(PrettyPrint, DeepFirstElements) {
  EXPECT_EQ(on_big_stack([] {
    Session session;
    const int levels = 1000000;
    const Sexp* t = sexp_symbol(intern("t"));
    const Sexp* s = sexp_symbol(intern("x"));
    std::string fits;
    for (int i = 1; i <= levels; ++i) {
      s = sexp_list(items({s, t}));
      // (... x t) of i levels is 1 + 4i wide: the inner 19 levels fit on one line.
      if (i == 19) fits = repr(s);
    }
    std::string want(levels - 19, '(');
    want += fits;
    for (int i = 19; i < levels; ++i) want += "\n  t)";
    EXPECT_EQ(pp_text(s), want);
    return 0;
  }), 0);
}

TEST(PrettyPrint, DeepNestingIsBrokenAtEveryLevel) {
  Session session;
  const int depth = 2000;
  const Sexp* s = sexp_symbol(intern("x"));
  for (int i = 0; i < depth; ++i) s = sexp_list(items({sexp_symbol(intern("f")), s}));
  std::string text = pp_text(s);
  std::string want;
  for (int i = 0; i < depth - 38; ++i) want += "(f\n" + std::string(2 * (i + 1), ' ');
  EXPECT_EQ(text.substr(0, want.size()), want);
  EXPECT_EQ(text.back(), ')');
}

}  // namespace
}  // namespace ombrel
