#include <gtest/gtest.h>

#include <string>

#include "core/entry.h"
#include "tests/front/first_form.h"
#include "tests/support/outcome.h"
#include "tests/types/type_fixture.h"
#include "types/parse_type.h"

namespace ombrel {
namespace {

using test::sx;
using test::TypeRun;
using testing::fatal_text;
using testing::outcome_of;

std::string parsed(std::string_view text, TvarTable& tvars) { return type_repr(parse_type_star(sx(text), tvars)); }

// Each text parsed with a fresh table, one after the other in one run: the ids show the order in which
// the parser made its variables.
TEST(ParseType, WrittenFormsTable) {
  TypeRun run;
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"int", "int"},
      {"bool", "bool"},
      {"foo", "foo"},
      {"(int)", "int"},
      {"(pair int int)", "pair(int, int)"},
      {"(list 'a)", "list(t0)"},
      {"('a 'b -> 'a)", "(t1, t2)->t1"},
      {"(-> int)", "()->int"},
      {"(a b -> c)", "(a, b)->c"},
      {"((a -> b) -> c)", "a->b->c"},
      {"(a -> b -> c)", "(a, ->, b)->c"},
      {"(-> -> int)", "->->int"},
      {"((raw string) (raw string) -> bool)", "(raw(string), raw(string))->bool"},
      {"(buffer (vector 'x))", "buffer(vector(t3))"},
      {"{}", "rproduct(rdefault(abs))"},
      {"{...}", "rproduct(t4)"},
      {"{a=int}", "rproduct(rlabel(a, pre(int), rdefault(abs)))"},
      {"{a=int b='x ...}", "rproduct(rlabel(a, pre(int), rlabel(b, pre(t5), t6)))"},
      {"{f=(int -> char) r={g='y ...}}",
       "rproduct(rlabel(f, pre(int->char), rlabel(r, pre(rproduct(rlabel(g, pre(t7), t8))), rdefault(abs))))"},
      {"('z {b='z ...} -> 'w)", "(t9, rproduct(rlabel(b, pre(t9), t10)))->t11"},
  };
  for (const auto& c : cases) {
    TvarTable tvars;
    EXPECT_EQ(parsed(c.text, tvars), c.want) << c.text;
  }
}

TEST(ParseType, BaseTypesAreTheSharedObjects) {
  TypeRun run;
  TvarTable tvars;
  const Type* t = parse_type_star(sx("(pair int int)"), tvars);
  EXPECT_EQ(t->args()->head, run.types.int_type);
  EXPECT_EQ(t->args()->tail->head, run.types.int_type);
  for (const char* name : {"char", "string", "undefined", "symbol"}) {
    const Type* base = *alist_lookup(run.types.base_type_table, intern(name));
    EXPECT_EQ(parse_type_star(sx(name), tvars), base) << name;
  }
  // bool is not in the table: a new predicate each time, never the global one.
  const Type* b1 = parse_type_star(sx("bool"), tvars);
  const Type* b2 = parse_type_star(sx("bool"), tvars);
  EXPECT_NE(b1, run.types.bool_type);
  EXPECT_NE(b1, b2);
  // A list is a predicate, not a base-type name.
  const Type* i = parse_type_star(sx("(int)"), tvars);
  EXPECT_NE(i, run.types.int_type);
  EXPECT_TRUE(i->is_pred(sym::int_));
  EXPECT_EQ(i->args(), nullptr);
  // Every other symbol is a fresh predicate too.
  EXPECT_NE(parse_type_star(sx("foo"), tvars), parse_type_star(sx("foo"), tvars));
}

TEST(ParseType, ArrowShape) {
  TypeRun run;
  TvarTable tvars;
  const Type* t = parse_type_star(sx("(a b -> c)"), tvars);
  ASSERT_TRUE(t->is_pred(sym::arrow));
  std::vector<std::string> args;
  for (const Type* a : each(t->args())) args.push_back(type_repr(a));
  EXPECT_EQ(args, (std::vector<std::string>{"c", "a", "b"}));
  // The `->` that is not second to last is an argument: the predicate named ->.
  const Type* u = parse_type_star(sx("(a -> b -> c)"), tvars);
  EXPECT_EQ(length(u->args()), 4u);
  EXPECT_TRUE(u->args()->tail->tail->head->is_pred(sym::to));
  EXPECT_EQ(u->args()->tail->tail->head->args(), nullptr);
}

TEST(ParseType, VariablesComeFromTheTable) {
  TypeRun run;
  TvarTable shared;
  const Type* a1 = parse_type_star(sx("'a"), shared);
  const Type* pair = parse_type_star(sx("(pair 'a 'b)"), shared);
  EXPECT_EQ(pair->args()->head, a1);
  EXPECT_EQ(a1->id, 0);
  EXPECT_EQ(pair->args()->tail->head->id, 1);
  // The table holds each name once, newest first; the caller reads it afterwards.
  std::vector<std::string> names;
  for (const auto& e : each(shared.entries())) names.push_back(std::string(e.key->name));
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a"}));

  TvarTable fresh;
  const Type* a2 = parse_type_star(sx("'a"), fresh);
  EXPECT_NE(a2, a1);
  EXPECT_EQ(a2->id, 2);

  // A variable the caller put in the table is used as it is.
  TvarTable given;
  const Type* v = new_tvar();
  given.add(intern("k"), v);
  EXPECT_EQ(parse_type_star(sx("(list 'k)"), given)->args()->head, v);
  EXPECT_EQ(run.tvars.get(), 4);
}

TEST(ParseType, OpenRecordVariableComesLast) {
  TypeRun run;
  TvarTable tvars;
  const Type* t = parse_type_star(sx("{a=int b='x ...}"), tvars);
  const Type* x = *tvars.lookup(intern("x"));
  const Type* row_b = t->args()->head->args()->tail->tail->head;
  const Type* row_var = row_b->args()->tail->tail->head;
  EXPECT_EQ(x->id, 0);
  EXPECT_TRUE(row_var->is_tvar());
  EXPECT_EQ(row_var->id, 1);
  // The row variable is not named in the table.
  EXPECT_EQ(alist_length(tvars.entries()), 1);
}

struct Failure {
  const char* text;
  const char* message;
  const char* object;
  int status;
};

TEST(ParseType, FailuresTable) {
  const Failure cases[] = {
      {"(quote)", "malformed type?", "()", 10},
      {"(quote a b)", "malformed type?", "({u1 a} {u1 b})", 1},
      {"(quote (a))", "malformed type?", "({u0 ({u1 a})})", 1},
      {"(int ->)", "bad arrow type", "({u1 int} {u1 ->})", 1},
      {"(-> a b)", "bad arrow type", "({u1 ->} {u1 a} {u1 b})", 1},
      {"(list (a -> b c))", "bad arrow type", "({u1 a} {u1 ->} {u1 b} {u1 c})", 1},
      {"()", "malformed predicate", "()", 10},
      {"((a) b)", "malformed predicate", "({u0 ({u1 a})} {u1 b})", 1},
      {"(list ())", "malformed predicate", "()", 10},
      {"(vector 3)", "bad type", "{u0 ({u1 vector} {u5 3})}", 1},
      {"\"int\"", "bad type", "{u2 \"int\"}", 1},
      {"(a -> #\\x)", "bad type", "{u0 ({u1 a} {u1 ->} {u3 #\\x})}", 1},
      {"{a=int ... b=char}", "bad type", "{u8 ({u0 a {u1 int}} {u0 ... {u4 #f}} {u0 b {u1 char}})}", 1},
      {"(list #(int))", "bad type", "{u0 ({u1 list} {u7 ({u1 int})})}", 1},
      {"dt:alt", "bad type", "{u9 dt alt}", 1},
      {"a.b", "bad type", "{u10 {u1 a} b}", 1},
      {"#u", "bad type", "<u6>", 22},
  };
  for (const auto& c : cases) {
    TypeRun run;
    const Sexp* s = sx(c.text);
    auto o = outcome_of([&](Console&) {
      TvarTable tvars;
      parse_type_star(s, tvars);
    });
    EXPECT_EQ(o.out, fatal_text(c.message, c.object)) << c.text;
    EXPECT_EQ(o.status, c.status) << c.text;
  }
}

// (v (v ... int)) built directly: the reader is not what is under test.
const Sexp* nested(int depth) {
  const Sexp* s = sexp_symbol(sym::int_);
  for (int n = 0; n < depth; ++n)
    s = sexp_list(cons(sexp_symbol(sym::vector), cons(s, SexpList{nullptr})));
  return s;
}

TEST(ParseType, DeepTypesOnTheBigStack) {
  EXPECT_EQ(on_big_stack([] {
    TypeRun run;
    TvarTable tvars;
    const Type* t = parse_type_star(nested(100000), tvars);
    EXPECT_EQ(type_repr(t).size(), 100000 * std::string("vector()").size() + 3);
    return 0;
  }), 0);
}

TEST(ParseType, NestingPastTheStackEndsWithTheReport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP();  // frames are larger and unwinding this deep is past what the sanitizer tracks
#endif
  TypeRun run;
  const Sexp* s = nested(5000000);
  auto o = outcome_of([&](Console&) {
    TvarTable tvars;
    parse_type_star(s, tvars);
  });
  EXPECT_EQ(o.out.rfind("\nnesting too deep \n***\nRuntime Error, halting: ", 0), 0u) << o.out.substr(0, 100);
}

}  // namespace
}  // namespace ombrel
