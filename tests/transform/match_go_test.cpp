// Match forms and pattern-clause definitions through the whole form transformer, with the prelude.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/fatal.h"
#include "core/library.h"
#include "front/reader.h"
#include "front/sexp_print.h"
#include "state/context.h"
#include "state/globals.h"
#include "tests/support/outcome.h"
#include "tests/support/run_state.h"
#include "transform/transformer.h"
#include "types/type.h"

namespace ombrel {
namespace {

// Checks the form a whole program takes after transformation by comparing the printed text of one
// named function with the expected text. Each check reads the prelude and the program, joins them
// into one list, runs the transformer over it, searches the result for the function and prints it;
// a fatal error comes back as its report text instead. The numbers in made names such as m0 depend
// on state that belongs to a run, so a test with several programs sets up a new Session and
// Globals before each further one.
const char* const kArgs[] = {"ombrelc"};

// The first list form headed by (function NAME ...), searched depth first.
const Sexp* find_function(const Sexp* s, const Symbol* name) {
  if (!s->is(SexpKind::List)) return nullptr;
  SexpList l = s->items;
  // The tests on l and its tail let an empty list and a bare (function) through without a null
  // dereference. A match returns at once, so an outer definition wins over one of the same name
  // nested inside it.
  if (l && l->head->is_symbol(sym::function) && l->tail && l->tail->head->is_symbol(name)) return s;
  for (const Sexp* x : each(l))
    if (const Sexp* f = find_function(x, name)) return f;
  return nullptr;
}

class MatchThroughGo : public ::testing::Test, protected test::NodeRun {
 protected:
  MatchThroughGo() : NodeRun(1, kArgs) {}
  // The tests that loop over cases assign a newly built Context here, because go reads this member
  // and declarations of one program must not reach the next.
  Context context;
  Console console;

  // The program after the prelude's forms, through go.
  const Sexp* go(std::string_view text) {
    SexpList prelude = read_file(console, OMBREL_SOURCE_ROOT "/self/selfmac.scm");
    SexpList source = read_string(console, text);
    Transformer transformer(console, context, make_special_form_table());
    // Two reversals keep the prelude in order: with prelude (a b) and source (c), the inner one
    // gives (b a), and the outer one moves those items in front of (c), giving (a b c).
    return transformer.go(sexp_list(reverse(reverse(prelude), source)));
  }
  // A fatal error comes back as its report.
  std::string function_of(std::string_view text, std::string_view name) {
    try {
      const Sexp* f = find_function(go(text), intern(name));
      // A missing function gives "(none)", so the expectation fails with readable text and no null
      // pointer is printed.
      return f ? repr(f) : "(none)";
    } catch (const FatalError& e) {
      return fatal_report(e);
    }
  }
};

TEST_F(MatchThroughGo, ClauseDefinition) {
  // Tags, arities and bodies run in parallel: nil has 0 fields and body 0, cons has 2. In
  // (list:cons 1 2) the 1 is the field's index and the 2 the arity, so m1 is the head and m2 the
  // tail.
  EXPECT_EQ(function_of("(define len () -> 0 (h . t) -> (+ 1 (len t))) (len (list 1))", "len"),
            "(function len (m0) (%nvcase list m0 (nil cons) (0 2) (0 (let-splat ((m1 (%nvget (list:cons 0 2) m0)) "
            "(m2 (%nvget (list:cons 1 2) m0))) (let_subst (t m2) (let_subst (h m1) (+ 1 (len t)))))) (%match-error #f)))");
}

TEST_F(MatchThroughGo, Subjects) {
  // A subject that is a plain variable is used directly; a compound one is first bound to a made
  // variable. Numbers follow the order of the subjects, while the bindings are listed last subject
  // first. In the final case the string test comes out before the earlier literal 1, which changes
  // nothing since no value equals both.
  struct Case {
    const char* form;
    const char* body;
  } cases[] = {
      {"(match x with a -> a)", "(let_subst (a x) a)"},
      {"(match (f y) with a -> a)", "(let-splat ((m0 (f y))) (let_subst (a m0) a))"},
      {"(match x (g z) with a b -> b)", "(let-splat ((m0 (g z))) (let_subst (b m0) (let_subst (a x) b)))"},
      {"(match (f y) (g z) with a b -> b)",
       "(let-splat ((m1 (g z)) (m0 (f y))) (let_subst (b m1) (let_subst (a m0) b)))"},
      {"(match x y with a b -> b)", "(let_subst (b y) (let_subst (a x) b))"},
      // Subjects draw before the rules are compiled.
      {"(match (f y) with (:k a) -> a)",
       "(let-splat ((m0 (f y))) (%nvcase nil m0 (k) (1) ((let-splat ((m1 (%nvget (:k 0 1) m0))) (let_subst (a m1) a))) "
       "(%match-error #f)))"},
      // No subject: fresh variables that nothing binds.
      {"(match with p -> p)", "(let_subst (p m0) p)"},
      // Literal tests call the prelude's eq? and string=?.
      {"(match x with 1 -> 'one \"s\" -> 's _ -> 'other)",
       "(%fatbar #f (if (string=? x (quote \"s\")) (quote s) (%fail #f)) (%fatbar #f (if (eq? x (quote 1)) (quote one) "
       "(%fail #f)) (quote other)))"},
  };
  for (const Case& c : cases) {
    // A run of its own: names an earlier case made would be the program's names of a later one.
    Session session_of_case;
    Globals fresh{1, kArgs};
    Context context_of_case;
    context = context_of_case;
    // The form becomes the body of a function of x and y, so those two are parameters while names
    // such as z and g stay free.
    std::string program = std::string("(define (f x y) ") + c.form + ") (f 1 2)";
    EXPECT_EQ(function_of(program, "f"), std::string("(function f (x y) ") + c.body + ")") << c.form;
  }
}

TEST_F(MatchThroughGo, NestedMatchDrawsFirst) {
  // The inner match is compiled while the clause's body is expanded, so it takes m0 for (h x) and
  // m1 for its field. The parameter and the outer field follow as m2 and m3.
  EXPECT_EQ(function_of("(define g (:a x) -> (match (h x) with (:b y) -> y)) (g 1)", "g"),
            "(function g (m2) (%nvcase nil m2 (a) (1) ((let-splat ((m3 (%nvget (:a 0 1) m2))) (let_subst (x m3) "
            "(let-splat ((m0 (h x))) (%nvcase nil m0 (b) (1) ((let-splat ((m1 (%nvget (:b 0 1) m0))) (let_subst (y m1) y))) "
            "(%match-error #f)))))) (%match-error #f)))");
}

TEST_F(MatchThroughGo, ClauseDefinitionVariablesAfterTheBodies) {
  EXPECT_EQ(function_of("(define f a b -> (+ a b)) (f 1 2)", "f"), "(function f (m0 m1) (let_subst (b m1) (let_subst (a m0) (+ a b))))");
  // The second program needs its own counter: its inner match must get m0, which pushes the
  // parameters to m1 and m2.
  Session second;
  Globals fresh{1, kArgs};
  EXPECT_EQ(function_of("(define f a b -> (match (g a) with x -> x)) (f 1 2)", "f"),
            "(function f (m1 m2) (let_subst (b m2) (let_subst (a m1) (let-splat ((m0 (g a))) (let_subst (x m0) x)))))");
}

TEST_F(MatchThroughGo, RecordsAndDeclaredDatatypes) {
  // The alternative c has no clause, so the case ends in (%fail #f), and the enclosing %fatbar
  // then goes on to the record clause. The wildcard in (t:b x _) draws no variable; only field 0
  // is fetched. The record's variable m0_p is built from m0 and the label p.
  EXPECT_EQ(function_of("(datatype t (:a int) (:b int int) (:c)) "
                        "(define k (t:b x _) -> x (t:a y) -> y {p=q} -> q) (k 1)",
                        "k"),
            "(function k (m0) (%fatbar #f (%nvcase t m0 (b a) (2 1) ((let-splat ((m2 (%nvget (t:b 0 2) m0))) "
            "(let_subst (x m2) x)) (let-splat ((m1 (%nvget (t:a 0 1) m0))) (let_subst (y m1) y))) (%fail #f)) "
            "(let-splat ((m0_p m0.p)) (let_subst (q m0_p) q))))");
}

TEST_F(MatchThroughGo, MadeNamesPassTheProgramsOwn) {
  // In the first case m0 and m2 are parameters, so the made names are m1, m3 and m4. A quoted
  // symbol or a method name blocks a number just as a variable does.
  struct Case {
    const char* program;
    const char* function;
  } cases[] = {
      // The counter goes past every name the program spells, wherever it stands.
      {"(define (f m0 m2) (match (g m0) with (a . b) -> m2)) (f 1 2)",
       "(function f (m0 m2) (let-splat ((m1 (g m0))) (%nvcase list m1 (cons) (2) ((let-splat ((m3 (%nvget (list:cons 0 2) "
       "m1)) (m4 (%nvget (list:cons 1 2) m1))) (let_subst (b m4) (let_subst (a m3) m2)))) (%match-error #f))))"},
      {"(define m0 7) (define f a -> m0) (f 1)", "(function f (m1) (let_subst (a m1) m0))"},
      {"(define (f) (match (g) with a -> 'm0)) (f)", "(function f () (let-splat ((m1 (g))) (let_subst (a m1) (quote m0))))"},
      {"(define (f o) ((g)::m0 o)) (f 1)", "(function f (o) (let-splat ((m1 (g))) (m1.o.m0 m1 o)))"},
      // A field's variable spelt like a program name is a fresh variable; nested fields derive from it.
      {"(define (f p p_x) (match p with {x=a} -> p_x)) (f 1 2)",
       "(function f (p p_x) (let-splat ((m0 p.x)) (let_subst (a m0) p_x)))"},
      {"(define (f p p_x) (match p with {x={y=b}} -> p_x)) (f 1 2)",
       "(function f (p p_x) (let-splat ((m0 p.x)) (let-splat ((m0_y m0.y)) (let_subst (b m0_y) p_x))))"},
      {"(define (f m0_x) (match (g) with {x=a} -> m0_x)) (f 1)",
       "(function f (m0_x) (let-splat ((m0 (g))) (let-splat ((m1 m0.x)) (let_subst (a m1) m0_x))))"},
      {"(define (f p p_x m0_y) (match p with {x={y=b}} -> (g p_x m0_y))) (f 1 2 3)",
       "(function f (p p_x m0_y) (let-splat ((m0 p.x)) (let-splat ((m1 m0.y)) (let_subst (b m1) (g p_x m0_y)))))"},
      // A field's variable that only an earlier group of the run made is no program name: the inner
      // match is compiled first.
      {"(define (f p) (match p with {x=a} -> (match p with {x=b} -> (g a b)))) (f 1)",
       "(function f (p) (let-splat ((p_x p.x)) (let_subst (a p_x) (let-splat ((p_x p.x)) (let_subst (b p_x) (g a b))))))"},
  };
  for (const Case& c : cases) {
    Session session_of_case;
    Globals fresh{1, kArgs};
    Context context_of_case;
    context = context_of_case;
    EXPECT_EQ(function_of(c.program, "f"), c.function) << c.program;
  }
}

TEST_F(MatchThroughGo, Reports) {
  EXPECT_EQ(function_of("(define (f x) (match x with)) (f 1)", "f"), "\n***\nRuntime Error, halting: \"car\"\n");
  // The 1 in the report is the rule's position counted from one, not the literal 1 of the pattern:
  // one subject leaves the rule's second pattern without a column.
  EXPECT_EQ(function_of("(define (f x) (match x with 1 2 -> 0)) (f 1)", "f"),
            "\ntoo many patterns in rule \n***\nRuntime Error, halting: 1\n");
}

}  // namespace
}  // namespace ombrel
