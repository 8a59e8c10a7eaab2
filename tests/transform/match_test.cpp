#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/library.h"
#include "front/reader.h"
#include "front/sexp_print.h"
#include "state/context.h"
#include "state/globals.h"
#include "tests/front/first_form.h"
#include "tests/support/outcome.h"
#include "transform/datatype.h"
#include "transform/match.h"
#include "transform/match_compiler.h"
#include "transform/pattern.h"

namespace ombrel {
namespace {

using test::sx;

const char* const kArgs[] = {"ombrelc"};

class PatternMatch : public ::testing::Test {
 protected:
  Session session;
  Globals g{1, kArgs};
  Context context;
  SexpExpander identity = [](const Sexp* s) { return s; };

  static SexpList items(std::string_view text) {
    Console console;
    return read_string(console, text);
  }
  static SymbolList vars(std::string_view text) {
    ListBuilder<const Symbol*> b;
    for (const Sexp* s : each(items(text))) b.push(s->sym);
    return b.finish();
  }
  // Makes the counter's next value n.
  void draw_to(std::int64_t n) {
    while (g.match_var_counter.get() < n) new_match_var();
  }
  std::string compile(std::string_view var_text, std::string_view item_text) {
    return repr(compile_pattern(context, identity, vars(var_text), items(item_text)).second);
  }
  // compile_match with a default of the test's choosing.
  const Sexp* compile_with(std::string_view var_text, std::string_view item_text, const Sexp* default_) {
    MatchCompiler compiler(context, identity);
    return compiler.compile_match(vars(var_text), parse_rules(identity, items(item_text)), default_);
  }
  // A datatype whose alternatives have the given arities, declared in order.
  void declare(std::string_view name, std::vector<std::pair<std::string_view, std::int64_t>> alts) {
    Datatype* dt = make_datatype(intern(name));
    for (auto [alt, arity] : alts) dt->add(arena().make<Alt>(arity, 0, intern(alt), nullptr));
    context.datatypes = alist_entry<const Symbol*, const Datatype*>(dt->name, dt, context.datatypes);
  }
  testing::Outcome run(const std::function<void()>& body) {
    return testing::outcome_of([&](Console&) { body(); });
  }
};

// ---- Parsing -------------------------------------------------------------------------------------------

TEST_F(PatternMatch, KindTable) {
  struct Case {
    const char* text;
    const char* pattern;
  } cases[] = {
      {"#t", "{u2 bool true ()}"},
      {"#f", "{u2 bool false ()}"},
      {"true", "{u1 true}"},
      {"_", "{u1 _}"},
      {"()", "{u2 list nil ()}"},
      {"(x)", "{u2 list cons ({u1 x} {u2 list nil ()})}"},
      {"((a) b)",
       "{u2 list cons ({u2 list cons ({u1 a} {u2 list nil ()})} {u2 list cons ({u1 b} {u2 list nil ()})})}"},
      {"(a . b)", "{u2 list cons ({u1 a} {u1 b})}"},
      {"(a b . c)", "{u2 list cons ({u1 a} {u2 list cons ({u1 b} {u1 c})})}"},
      {"(. p)", "{u1 p}"},
      {"(. p q)", "{u2 list cons ({u1 .} {u2 list cons ({u1 p} {u2 list cons ({u1 q} {u2 list nil ()})})})}"},
      {"(.)", "{u2 list cons ({u1 .} {u2 list nil ()})}"},
      {"'x", "{u0 {u1 x}}"},
      // Only a quoted symbol is a quote pattern.
      {"'5", "{u2 list cons ({u1 quote} {u2 list cons ({u0 {u5 5}} {u2 list nil ()})})}"},
      {"(quote a b)",
       "{u2 list cons ({u1 quote} {u2 list cons ({u1 a} {u2 list cons ({u1 b} {u2 list nil ()})})})}"},
      {"(list:cons h t)", "{u2 list cons ({u1 h} {u1 t})}"},
      {"(:cons h t)", "{u2 nil cons ({u1 h} {u1 t})}"},
      {"(list:nil)", "{u2 list nil ()}"},
      {"list:nil", "{u0 {u9 list nil}}"},
      // The shapes are chosen at every tail of a plain list, not only at its head.
      {"(a b:ok c)", "{u2 list cons ({u1 a} {u2 b ok ({u1 c})})}"},
      {"(a quote b)", "{u2 list cons ({u1 a} {u0 {u1 b}})}"},
      {"{a=x b=(y . z)}", "{u3 ({u0 a {u1 x}} {u0 b {u2 list cons ({u1 y} {u1 z})}})}"},
      {"{a=x ...}", "{u3 ({u0 a {u1 x}})}"},
      {"{... a=x}", "{u3 ({u0 a {u1 x}})}"},
      {"{...}", "{u3 ()}"},
      {"\"s\"", "{u0 {u2 \"s\"}}"},
      {"#\\a", "{u0 {u3 #\\a}}"},
      {"7", "{u0 {u5 7}}"},
      {"#u", "{u0 <u6>}"},
      {"#(1 2)", "{u0 {u7 ({u5 1} {u5 2})}}"},
      {"a.b", "{u0 {u10 {u1 a} b}}"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_printed_string(kind(sx(c.text))), c.pattern) << c.text;
}

TEST_F(PatternMatch, QuotedSymbolIsANewSexp) {
  const Sexp* q = sx("'x");
  const Pattern* p = kind(q);
  EXPECT_NE(p->literal, q->items->tail->head);
  // Other literals hold the reader's object itself.
  const Sexp* s = sx("\"s\"");
  EXPECT_EQ(kind(s)->literal, s);
}

TEST_F(PatternMatch, ParseRulesSplitsAtArrows) {
  struct Case {
    const char* items;
    const char* rules;
  } cases[] = {
      {"p -> b1 b2 -> c", "({u0 ({u1 p}) {u1 b1}} {u0 ({u1 b2}) {u1 c}})"},
      {"-> b", "({u0 () {u1 b}})"},
      {"p q", "()"},
      {"p ->", "()"},
      {"", "()"},
      {"p -> a q r -> b", "({u0 ({u1 p}) {u1 a}} {u0 ({u1 q} {u1 r}) {u1 b}})"},
      {"-> -> x", "({u0 () {u1 ->}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_printed_string(parse_rules(identity, items(c.items))), c.rules) << c.items;
}

TEST_F(PatternMatch, BodiesAreExpandedAsTheirArrowIsReached) {
  std::vector<std::string> log;
  SexpExpander logging = [&](const Sexp* s) {
    log.push_back("expand " + repr(s));
    return s;
  };
  // kind runs on patterns in between; record which patterns were parsed by the rules built so far.
  RuleList rules = parse_rules(logging, items("a -> b c -> d"));
  EXPECT_EQ(log, (std::vector<std::string>{"expand b", "expand d"}));
  EXPECT_EQ(length(rules), 2u);
}

// ---- The column algorithm -------------------------------------------------------------------------------

TEST_F(PatternMatch, WorkedExampleOfTheEntry) {
  draw_to(1);
  auto result = compile_pattern(context, identity, vars("m0"), items("(:ok v) -> A x -> B"));
  EXPECT_EQ(to_printed_string(result.first), "(m0)");
  EXPECT_EQ(repr(result.second), "(%fatbar #f (vcase m0 ((:ok m1) (let_subst (v m1) A))) (let_subst (x m0) B))");
}

TEST_F(PatternMatch, WorkedExampleOfConstructorGroups) {
  declare("t", {{"a", 1}, {"b", 2}, {"c", 0}});
  draw_to(1);
  EXPECT_EQ(compile("m0", "(t:b x _) -> E1 (t:a y) -> E2 (t:b _ _) -> E3"),
            "(vcase t m0 ((:a m1) (let_subst (y m1) E2)) ((:b m2 _) (let_subst (x m2) E1)) (else (%match-error #f)))");
}

TEST_F(PatternMatch, ConstructorGroups) {
  declare("t", {{"a", 1}, {"b", 2}, {"c", 0}});
  declare("bool", {{"true", 0}, {"false", 0}});
  struct Case {
    const char* vars;
    const char* items;
    const char* code;
  } cases[] = {
      // Polymorphic variants and undeclared datatypes: no datatype name, never an else clause.
      {"m0", "(:ok v) -> E1 (:err e) -> E2", "(vcase m0 ((:err m1) (let_subst (e m1) E2)) ((:ok m2) (let_subst (v m2) E1)))"},
      {"m0", "(u:ok v) -> E1", "(vcase m0 ((:ok m1) (let_subst (v m1) E1)))"},
      // Two datatypes in one column pass when a rule of another kind separates them.
      {"m0", "(t:c) -> A x -> B (u:x) -> C", "(%fatbar #f (vcase t m0 ((:c) A) (else (%fail #f))) (let_subst (x m0) B))"},
      // A fallback after polymorphic labels stays outside a vcase that has no else clause.
      {"m0", "(:a) -> A _ -> B", "(%fatbar #f (vcase m0 ((:a) A)) B)"},
      // Every alternative mentioned: no else clause.
      {"m0", "(t:a _) -> A (t:b _ _) -> B (t:c) -> C", "(vcase t m0 ((:c) C) ((:b _ _) B) ((:a _) A))"},
      {"m0", "#t -> A #f -> B", "(vcase bool m0 ((:false) B) ((:true) A))"},
      // Rules of one alternative keep their order whatever stands between them.
      {"m0 q", "(t:a 1) x -> A (t:c) y -> B (t:a z) w -> C",
       "(vcase t m0 ((:c) (let_subst (y q) B)) ((:a m1) (%fatbar #f (if (eq? m1 (quote 1)) (let_subst (x q) A) (%fail #f)) "
       "(let_subst (w q) (let_subst (z m1) C)))) (else (%match-error #f)))"},
      // Fields go in front of the remaining columns.
      {"m0 q", "(t:b (t:c) _) 5 -> A",
       "(vcase t m0 ((:b m1 _) (vcase t m1 ((:c) (%fatbar #f (if (eq? q (quote 5)) A (%fail #f)) (%match-error #f))) "
       "(else (%match-error #f)))) (else (%match-error #f)))"},
  };
  for (const Case& c : cases) {
    Globals fresh{1, kArgs};
    new_match_var();
    EXPECT_EQ(compile(c.vars, c.items), c.code) << c.items;
  }
}

TEST_F(PatternMatch, ThreeDefaultsToldApart) {
  declare("t", {{"a", 1}, {"b", 2}, {"c", 0}});
  const Sexp* lookalike = sx("(%match-error #f)");
  const Sexp* written_fail = sx("(%fail #f)");
  const Sexp* other = sx("D");

  const Sexp* own = compile_with("m0", "(t:c) -> C", g.match_error_form);
  EXPECT_EQ(repr(own), "(vcase t m0 ((:c) C) (else (%match-error #f)))");
  // The else clause holds the default object itself.
  EXPECT_EQ(last(own->items)->items->tail->head, g.match_error_form);

  const Sexp* alike = compile_with("m0", "(t:c) -> C", lookalike);
  EXPECT_EQ(repr(alike), "(%fatbar #f (vcase t m0 ((:c) C) (else (%match-error #f))) (%match-error #f))");
  const Sexp* vcase = alike->items->tail->tail->head;
  EXPECT_EQ(last(vcase->items)->items->tail->head, lookalike);
  EXPECT_EQ(last(alike->items), lookalike);

  const Sexp* fallback = compile_with("m0", "(t:c) -> C", other);
  EXPECT_EQ(repr(fallback), "(%fatbar #f (vcase t m0 ((:c) C) (else (%fail #f))) D)");
  vcase = fallback->items->tail->tail->head;
  EXPECT_EQ(last(vcase->items)->items->tail->head, g.fail_form);

  const Sexp* failing = compile_with("m0", "(t:c) -> C", g.fail_form);
  EXPECT_EQ(repr(failing), "(vcase t m0 ((:c) C) (else (%fail #f)))");

  // A (%fail #f) written in the program is not the run's fail form.
  EXPECT_EQ(repr(compile_with("m0", "(t:c) -> C", written_fail)),
            "(%fatbar #f (vcase t m0 ((:c) C) (else (%fail #f))) (%fail #f))");
  EXPECT_EQ(repr(compile_with("m0", "1 -> A", written_fail)),
            "(%fatbar #f (if (eq? m0 (quote 1)) A (%fail #f)) (%fail #f))");
}

// The elses of (%match-error #f) that a call writes become the covered form exactly when its rules take
// every value; the shape of the code stays as it is.
TEST_F(PatternMatch, CoveredElses) {
  declare("list", {{"nil", 0}, {"cons", 2}});
  declare("bool", {{"false", 0}, {"true", 0}});
  declare("heap", {{"empty", 0}, {"node", 4}});
  struct Case {
    const char* vars;
    const char* items;
    bool covered;
  } cases[] = {
      // Two columns over lists, and the same with the last row left out.
      {"x y", "_ () -> A () (_ . _) -> B (_ . xr) (_ . yr) -> C", true},
      {"x y", "_ () -> A () (_ . _) -> B", false},
      {"x y", "_ () -> A (_ . _) (_ . _) -> C", false},
      // A user datatype: the merge of two heaps.
      {"h1 h2", "(heap:empty) _ -> A _ (heap:empty) -> B (heap:node _ x l r) (heap:node _ y l2 r2) -> C", true},
      {"h1 h2", "(heap:empty) _ -> A _ (heap:empty) -> B", false},
      // Booleans are the constructors of bool.
      {"b c", "#t _ -> A _ #t -> B #f #f -> C", true},
      {"b c", "#t _ -> A _ #t -> B", false},
      // A record pattern takes every value of its type; its fields are columns.
      {"r y", "{a=_} () -> A {a=()} (_ . _) -> B {a=(_ . _)} (_ . _) -> C", true},
      {"r y", "{a=_} () -> A {a=()} (_ . _) -> B", false},
      // Groups of other labels: a label that a pattern leaves out is a wildcard.
      {"r y", "{a=() ...} _ -> A _ () -> B {a=(_ . _) b=_} (_ . _) -> C", true},
      {"r y", "{a=() ...} _ -> A _ () -> B {a=(_ . _) b=()} (_ . _) -> C", false},
      // No literal column is complete: the rows after it must cover.
      {"x y", "_ () -> A 0 (_ . _) -> B _ (_ . _) -> C", true},
      {"x y", "0 () -> A _ (_ . _) -> B", false},
      // Nested patterns.
      {"x y", "_ ((_ . _) . _) -> A () (() . _) -> B (_ . _) (() . _) -> C _ () -> D", true},
      {"x y", "_ ((_ . _) . _) -> A () (() . _) -> B _ () -> D", false},
      // A polymorphic-variant column is never complete.
      {"x y", "(:ok) () -> A _ (_ . _) -> B (:ok) (_ . _) -> C", false},
      // Fresh variables, as for a clause definition.
      {"", "_ () -> A () (_ . _) -> B (_ . xr) (_ . yr) -> C", true},
      // A program's own (%match-error #f) is a rule body, never marked.
      {"x", "() -> A _ -> (%match-error #f)", false},
  };
  for (const Case& c : cases) {
    Globals fresh{1, kArgs};
    std::string code;
    EXPECT_EQ(run([&] { code = compile(c.vars, c.items); }).out, "#u\n") << c.items;
    const bool marked = code.find("(%match-error #t)") != std::string::npos;
    const bool open = code.find("(else (%match-error #f))") != std::string::npos;
    EXPECT_EQ(marked, c.covered) << c.items << "\n" << code;
    EXPECT_EQ(open, !c.covered && code.find("(else (%match-error") != std::string::npos) << c.items << "\n" << code;
  }
  // Only the elses change.
  Globals fresh{1, kArgs};
  EXPECT_EQ(compile("x y", "_ () -> A () (_ . _) -> B (_ . xr) (_ . yr) -> C"),
            "(%fatbar #f (vcase list y ((:nil) A) (else (%fail #f))) (vcase list x ((:cons _ m1) (vcase list y "
            "((:cons _ m3) (let_subst (yr m3) (let_subst (xr m1) C))) (else (%match-error #t)))) ((:nil) (vcase list y "
            "((:cons _ _) B) (else (%match-error #t))))))");
}

// A covered match's literal chain over the run's (%match-error #f) loses that else with the test before
// it, and a fail that led only there goes too: a test's with the test, a case's as a covered else. The
// fails of an inner chain that has its own fallback stay. An uncovered match keeps its chain.
TEST_F(PatternMatch, CoveredLiteralChains) {
  declare("list", {{"nil", 0}, {"cons", 2}});
  struct Case {
    const char* vars;
    const char* items;
    const char* code;
  } cases[] = {
      {"x y", "_ () -> A _ (_ . _) -> B 0 _ -> C", "(%fatbar #f (vcase list y ((:cons _ _) B) ((:nil) A)) C)"},
      {"x y", "_ () -> A 0 _ -> C",
       "(%fatbar #f (vcase list y ((:nil) A) (else (%fail #f))) (%fatbar #f (if (eq? x (quote 0)) C (%fail #f)) "
       "(%match-error #f)))"},
      // The chain's THEN is a case that fails for a non-empty tail.
      {"a b", "_ (_ . _) -> A () _ -> B (_) (-3) -> C (_ _ . _) () -> D (_) () -> E",
       "(%fatbar #f (vcase list b ((:cons _ _) A) (else (%fail #f))) (vcase list a ((:cons _ m1) (vcase list m1 "
       "((:cons _ _) (vcase list b ((:nil) D) (else (%match-error #t)))) ((:nil) (vcase list b ((:nil) E) "
       "((:cons m4 m5) (vcase list m5 ((:nil) C) (else (%match-error #t)))))))) ((:nil) B)))"},
      // An inner test that fails into the chain's else.
      {"x y z", "_ _ () -> A _ _ (_ . _) -> B 0 1 () -> C",
       "(%fatbar #f (vcase list z ((:cons _ _) B) ((:nil) A)) (vcase list z ((:nil) C) (else (%match-error #t))))"},
      // A literal heading two runs: the chain is built the other way round.
      {"x y", "_ () -> A _ (_ . _) -> B 2 _ -> C 3 _ -> D 2 () -> E",
       "(%fatbar #f (vcase list y ((:cons _ _) B) ((:nil) A)) (%fatbar #f (if (eq? x (quote 2)) C (%fail #f)) "
       "(%fatbar #f (if (eq? x (quote 3)) D (%fail #f)) (vcase list y ((:nil) E) (else (%match-error #t))))))"},
      // An inner chain with its own fallback keeps its test and fail.
      {"x y z", "_ _ () -> A _ _ (_ . _) -> B 0 1 _ -> C 0 _ () -> D",
       "(%fatbar #f (vcase list z ((:cons _ _) B) ((:nil) A)) (%fatbar #f (if (eq? y (quote 1)) C (%fail #f)) "
       "(vcase list z ((:nil) D) (else (%match-error #t)))))"},
  };
  for (const Case& c : cases) {
    Globals fresh{1, kArgs};
    EXPECT_EQ(compile(c.vars, c.items), c.code) << c.items;
  }
}

// A row per clause of the pigeonhole formula of n+1 pigeons and n holes, taking the assignments that
// falsify it. The formula is unsatisfiable, so the rows cover every value, but splitting columns needs
// work that grows exponentially with n: past its bound the judgement gives up and the match keeps the
// old report.
TEST_F(PatternMatch, CoverageWorkIsBounded) {
  declare("bool", {{"false", 0}, {"true", 0}});
  auto pigeons = [](int n) {
    const int columns = (n + 1) * n;
    std::string text;
    auto row = [&](std::vector<std::pair<int, const char*>> fixed) {
      std::vector<std::string> cells(static_cast<std::size_t>(columns), "_");
      for (auto [c, v] : fixed) cells[static_cast<std::size_t>(c)] = v;
      for (const std::string& c : cells) text += c + " ";
      text += "-> X ";
    };
    for (int i = 0; i <= n; ++i) {
      std::vector<std::pair<int, const char*>> somewhere;
      for (int j = 0; j < n; ++j) somewhere.push_back({i * n + j, "#f"});
      row(somewhere);
    }
    for (int j = 0; j < n; ++j)
      for (int i = 0; i <= n; ++i)
        for (int k = i + 1; k <= n; ++k) row({{i * n + j, "#t"}, {k * n + j, "#t"}});
    return std::pair{static_cast<std::size_t>(columns), text};
  };
  auto [small_columns, small] = pigeons(3);
  EXPECT_TRUE(rules_cover_every_value(context, small_columns, parse_rules(identity, items(small))));
  auto [large_columns, large] = pigeons(6);
  EXPECT_FALSE(rules_cover_every_value(context, large_columns, parse_rules(identity, items(large))));
}

TEST_F(PatternMatch, GroupsAreTriedInRuleOrder) {
  // variable, constructor, variable: three groups, the first outermost.
  EXPECT_EQ(compile("m0", "x -> A (:k) -> B y -> C"), "(let_subst (x m0) A)");
  EXPECT_EQ(compile("m0 m1", "(:k) 1 -> A 2 _ -> B"),
            "(%fatbar #f (vcase m0 ((:k) (if (eq? m1 (quote 1)) A (%fail #f)))) "
            "(%fatbar #f (if (eq? m0 (quote 2)) B (%fail #f)) (%match-error #f)))");
}

TEST_F(PatternMatch, VariableGroups) {
  EXPECT_EQ(compile("m0", "_ -> B"), "B");
  EXPECT_EQ(compile("m0", "x -> B"), "(let_subst (x m0) B)");
  EXPECT_EQ(compile("m0", "m0 -> B"), "(let_subst (m0 m0) B)");
  // The earliest rule that reaches the end of the columns wins.
  EXPECT_EQ(compile("a b", "x y -> A _ _ -> B"), "(let_subst (y b) (let_subst (x a) A))");
  // With no match variables and no rules the default comes back itself.
  MatchCompiler compiler(context, identity);
  EXPECT_EQ(compiler.compile_match(nullptr, nullptr, g.fail_form), g.fail_form);
}

TEST_F(PatternMatch, LiteralChains) {
  const Sexp* d = sx("D");
  struct Case {
    const char* vars;
    const char* items;
    const Sexp* default_;
    const char* code;
  } cases[] = {
      {"m0", "1 -> A 2 -> B", d,
       "(%fatbar #f (if (eq? m0 (quote 2)) B (%fail #f)) (%fatbar #f (if (eq? m0 (quote 1)) A (%fail #f)) D))"},
      {"m0", "1 -> A", g.fail_form, "(if (eq? m0 (quote 1)) A (%fail #f))"},
      {"m0 m1", "1 x -> A 1 y -> B", d, "(%fatbar #f (if (eq? m0 (quote 1)) (let_subst (x m1) A) (%fail #f)) D)"},
      {"m0", "\"s\" -> A", g.fail_form, "(if (string=? m0 (quote \"s\")) A (%fail #f))"},
      {"m0", "'foo -> A", g.fail_form, "(if (eq? m0 (quote foo)) A (%fail #f))"},
      {"m0", "#\\a -> A", g.fail_form, "(if (eq? m0 (quote #\\a)) A (%fail #f))"},
  };
  for (const Case& c : cases) EXPECT_EQ(repr(compile_with(c.vars, c.items, c.default_)), c.code) << c.items;

  // The else part of a test is the fail form itself.
  const Sexp* test = compile_with("m0", "1 -> A", g.fail_form);
  EXPECT_EQ(test->items->tail->tail->tail->head, g.fail_form);
  EXPECT_EQ(fatbar(g.fail_form, g.fail_form), g.fail_form);
}

TEST_F(PatternMatch, RepeatedLiteralKeepsTheEarlierRuleFirst) {
  // 1 heads two runs: the first run is tried first, so 1 gives A.
  EXPECT_EQ(repr(compile_with("m0", "1 -> A 2 -> B 1 -> C", g.match_error_form)),
            "(%fatbar #f (if (eq? m0 (quote 1)) A (%fail #f)) (%fatbar #f (if (eq? m0 (quote 2)) B (%fail #f)) "
            "(%fatbar #f (if (eq? m0 (quote 1)) C (%fail #f)) (%match-error #f))))");
  // Also for strings and symbols, equal by value and not by object.
  EXPECT_EQ(repr(compile_with("m0", "\"a\" -> A 'b -> B \"a\" -> C", g.fail_form)),
            "(%fatbar #f (if (string=? m0 (quote \"a\")) A (%fail #f)) (%fatbar #f (if (eq? m0 (quote b)) B (%fail #f)) "
            "(if (string=? m0 (quote \"a\")) C (%fail #f))))");
  // THEN parts are still compiled first run first: the first run's field draws first.
  EXPECT_EQ(repr(compile_with("x y", "1 (:k a) -> A 2 _ -> B 1 (:k c) -> C", g.fail_form)),
            "(%fatbar #f (if (eq? x (quote 1)) (vcase y ((:k m0) (let_subst (a m0) A))) (%fail #f)) "
            "(%fatbar #f (if (eq? x (quote 2)) B (%fail #f)) (if (eq? x (quote 1)) (vcase y ((:k m1) (let_subst (c m1) C))) "
            "(%fail #f))))");
}

TEST_F(PatternMatch, RecordGroups) {
  struct Case {
    const char* vars;
    const char* items;
    const char* code;
  } cases[] = {
      {"m0", "{x=a y=b} -> B", "(let ((m0_x m0.x) (m0_y m0.y)) (let_subst (b m0_y) (let_subst (a m0_x) B)))"},
      {"m0", "{a=p ...} -> A {a=q} -> B", "(let ((m0_a m0.a)) (let_subst (p m0_a) A))"},
      {"m0 n", "{} x -> A", "(let () (let_subst (x n) A))"},
      {"m0", "{...} -> A", "(let () A)"},
      {"m0", "{a=p a=q} -> A", "(let ((m0_a m0.a) (m0_a m0.a)) (let_subst (q m0_a) (let_subst (p m0_a) A)))"},
      {"q", "{x=_} -> A", "(let ((q_x q.x)) A)"},
      {"m0", "{x={y=v}} -> A", "(let ((m0_x m0.x)) (let ((m0_x_y m0_x.y)) (let_subst (v m0_x_y) A)))"},
  };
  for (const Case& c : cases) EXPECT_EQ(compile(c.vars, c.items), c.code) << c.items;
}

TEST_F(PatternMatch, FreshVariablesAreNumberedInDrawingOrder) {
  // A two-pattern clause definition that first uses the counter.
  auto plain = compile_pattern(context, identity, nullptr, items("a b -> X"));
  EXPECT_EQ(to_printed_string(plain.first), "(m0 m1)");
  EXPECT_EQ(repr(plain.second), "(let_subst (b m1) (let_subst (a m0) X))");

  // A body that draws one variable, as a nested match would, draws before the definition's columns.
  Globals fresh{1, kArgs};
  SexpExpander drawing = [](const Sexp* s) {
    if (s->is_symbol(intern("nested"))) return sexp_symbol(new_match_var());
    return s;
  };
  auto nested = compile_pattern(context, drawing, nullptr, items("a b -> nested"));
  EXPECT_EQ(to_printed_string(nested.first), "(m1 m2)");
  EXPECT_EQ(repr(nested.second), "(let_subst (b m2) (let_subst (a m1) m0))");

  // A rule without patterns in a clause definition: no variables, the body.
  Globals third{1, kArgs};
  auto none = compile_pattern(context, identity, nullptr, items("-> b"));
  EXPECT_EQ(none.first, nullptr);
  EXPECT_EQ(repr(none.second), "b");
  EXPECT_EQ(third.match_var_counter.get(), 0);
}

// ---- Reports --------------------------------------------------------------------------------------------

TEST_F(PatternMatch, Reports) {
  declare("t", {{"a", 1}, {"b", 2}, {"c", 0}});
  declare("u", {{"x", 0}});
  struct Case {
    const char* vars;
    const char* items;
    std::string out;
  } cases[] = {
      {"a b", "x -> 0", testing::fatal_text("", "\"empty pattern list?\"")},
      {"a", "-> 0", testing::fatal_text("", "\"empty pattern list?\"")},
      {"a", "", testing::fatal_text("", "\"car\"")},
      {"", "", testing::fatal_text("", "\"car\"")},
      // The datatype met last is named first.
      {"a", "(t:a x) -> 0 (u:x) -> 1 (t:c) -> 2", testing::fatal_text("more than one datatype in pattern match", "(u t)")},
      {"a", "(t:d) -> 0", testing::fatal_text("no such alt in datatype", "d")},
      {"a", "(t:a x y) -> 0",
       testing::fatal_text("arity mismatch in variant pattern", "({u0 ({u2 t a ({u1 x} {u1 y})}) {u5 0}})")},
      {"a", "(t:b x) -> 0", testing::fatal_text("arity mismatch in variant pattern", "({u0 ({u2 t b ({u1 x})}) {u5 0}})")},
      // Without a declaration the latest rule of an alternative sets the arity.
      {"a", "(:k x) -> 0 (:k) -> 1",
       testing::fatal_text("arity mismatch in variant pattern", "({u0 ({u2 nil k ({u1 x})}) {u5 0}} {u0 ({u2 nil k ()}) {u5 1}})")},
      {"a", "{a=p b=q} -> A {b=q a=p} -> B",
       testing::fatal_text("record pattern with different label sigs",
                           "({u0 ({u3 ({u0 a {u1 p}} {u0 b {u1 q}})}) {u1 A}} {u0 ({u3 ({u0 b {u1 q}} {u0 a {u1 p}})}) {u1 B}})")},
      {"a", "{a=p b=q} -> A {a=r} -> B",
       testing::fatal_text("record pattern with different label sigs",
                           "({u0 ({u3 ({u0 a {u1 p}} {u0 b {u1 q}})}) {u1 A}} {u0 ({u3 ({u0 a {u1 r}})}) {u1 B}})")},
      {"a", "1 2 -> A _ -> B", testing::fatal_text("too many patterns in rule", "1")},
      {"a", "_ -> A 1 2 -> B", testing::fatal_text("too many patterns in rule", "2")},
      {"", "a -> A b c -> B", testing::fatal_text("too many patterns in rule", "2")},
      {"a", "1 -> A #(1 2) -> B", testing::fatal_text("vector literal in pattern", "{u7 ({u5 1} {u5 2})}")},
  };
  for (const Case& c : cases) {
    testing::Outcome o = run([&] { compile(c.vars, c.items); });
    EXPECT_EQ(o.out, c.out) << c.items;
  }
}

TEST_F(PatternMatch, ReportStatuses) {
  EXPECT_EQ(run([&] { compile("a", "{a=p} -> A {b=q} -> B"); }).status, 1);
  EXPECT_EQ(run([&] { compile("a", "(:k x) -> 0 (:k) -> 1"); }).status, 1);
  EXPECT_EQ(run([&] { compile("a", "1 2 -> A"); }).status, 3);
}

TEST_F(PatternMatch, AccessorsAndStack) {
  const Pattern* v = pattern_variable(intern("x"));
  const Pattern* l = pattern_literal(sx("1"));
  struct Case {
    std::function<void()> body;
    const char* message;
  } cases[] = {
      {[&] { pattern_to_fieldpairs(v); }, "not a record pattern"},
      {[&] { pattern_to_literal(v); }, "not a literal pattern"},
      {[&] { pattern_to_dt(l); }, "not a constructor pattern"},
      {[&] { pattern_to_alt(l); }, "not a constructor pattern"},
      {[&] { pattern_to_subs(v); }, "not a constructor pattern"},
      {[&] { remove_first_pat(make_rule(nullptr, sx("b"))); }, "remove-first-pat: empty pats?"},
      {[&] { make_stack()->pop(); }, "stack underflow"},
      {[&] { make_stack()->top(); }, "stack underflow"},
      {[&] { subst(intern("m0"), l, sx("b")); },
       "Why, sometimes I've believed as many as six impossible things before breakfast."},
  };
  for (const Case& c : cases) {
    testing::Outcome o = run(c.body);
    // The printer cuts a long string, as it does every string it shows.
    EXPECT_EQ(o.out, testing::fatal_text("", to_printed_string(std::string_view(c.message)))) << c.message;
    EXPECT_EQ(o.status, 1);
  }
  Stack* s = make_stack();
  const Rule* r1 = make_rule(nullptr, sx("a"));
  const Rule* r2 = make_rule(nullptr, sx("b"));
  s->push(r1);
  s->push(r2);
  EXPECT_EQ(s->top(), r2);
  EXPECT_EQ(s->stack_length(), 2);
  EXPECT_EQ(s->pop(), r2);
  EXPECT_EQ(s->get()->head, r1);
}

TEST_F(PatternMatch, CollectGroupsByFirstMeetingNewestFirst) {
  RuleList rules = parse_rules(identity, items("(:a) -> 1 (:b) -> 2 (:a) -> 3 (:c) -> 4"));
  Grouping g1 = collect(rule_to_constructor_alt, rules);
  EXPECT_EQ(to_printed_string(alist_to_keys(g1)), "(c b a)");
  EXPECT_EQ(repr(g1->rest->rest->value->get()->head->body), "3");
  EXPECT_EQ(length(g1->rest->rest->value->get()), 2u);
}

// ---- Bad input ------------------------------------------------------------------------------------------

TEST_F(PatternMatch, DeepPatternsEndWithTheNestingReport) {
  // Nested deeper than any stack holds: the walks stop with the report instead of a signal.
  const Sexp* deep = sexp_symbol(intern("x"));
  for (int i = 0; i < 2000000; ++i) deep = sexp_list(cons(deep, SexpList{nullptr}));
  SexpList rule = cons(deep, cons(sexp_symbol(sym::to), cons(sx("b"), SexpList{nullptr})));
  testing::Outcome o = run([&] { compile_pattern(context, identity, nullptr, rule); });
  EXPECT_TRUE(o.out.starts_with("\nnesting too deep ")) << o.out.substr(0, 80);
  EXPECT_NE(o.status, 0);
}

TEST_F(PatternMatch, LongListPatternsParseWithoutRecursion) {
  std::string text = "(";
  for (int i = 0; i < 100000; ++i) text += "_ ";
  text += ". r)";
  const Pattern* p = kind(sx(text));
  std::int64_t n = 0;
  for (; p->kind == PatternKind::Constructor && p->alt == sym::cons; p = p->subs->tail->head) ++n;
  EXPECT_EQ(n, 100000);
  EXPECT_EQ(p->sym, intern("r"));
}

}  // namespace
}  // namespace ombrel
