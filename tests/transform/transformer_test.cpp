// The form transformer on bare form lists (no prelude unless a case asks for it): program assembly,
// declarations, the expansion dispatch, the special forms, variant cases, match and C-level forms, the
// constructor functions, and every report with its object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/entry.h"
#include "tests/transform/transform_fixture.h"
#include "transform/datatype.h"

namespace ombrel {
namespace {

using test::TransformRun;
using testing::fatal_text;

// One row: the source text and the printed form it must turn into. Both expect_go and
// expect_expand use it.
struct GoCase {
  const char* forms;
  const char* expected;
};

// Each row gets its own run, so macros, datatypes and the match variable counter start afresh.
// That is why several rows can expect m0.
void expect_go(const std::vector<GoCase>& cases) {
  for (const auto& c : cases) {
    TransformRun run;
    EXPECT_EQ(run.go_repr(c.forms), c.expected) << c.forms;
  }
}

// Calls expand on the first form only, without program assembly. A define given here is therefore
// never collected into a fix and is treated as a call.
void expect_expand(const std::vector<GoCase>& cases) {
  for (const auto& c : cases) {
    TransformRun run;
    EXPECT_EQ(run.expand_repr(c.forms), c.expected) << c.forms;
  }
}

// One row for a run that must end with a report. In the tables below, the rows whose reported
// object is the empty list expect status 10, and the others keep the default of 1.
struct FailCase {
  const char* forms;
  const char* message;  // empty for the one-argument error
  const char* object;
  int status = 1;
};

// The whole transcript is compared, so anything printed before the report would also fail the row.
void expect_failures(const std::vector<FailCase>& cases, bool prelude = false) {
  for (const auto& c : cases) {
    TransformRun run;
    auto r = run.outcome(c.forms, prelude);
    EXPECT_EQ(r.out, fatal_text(c.message, c.object)) << c.forms;
    EXPECT_EQ(r.status, c.status) << c.forms;
  }
}

// With two or more forms, declarations are taken out, definitions go into a fix, and the remaining
// expressions become its body, wrapped in begin only when there are several. Constructor functions
// get a fix of their own outside the one for definitions, so an init such as limit's can use them.
TEST(Go, ProgramAssembly) {
  expect_go({
      {"", "()"},
      // One form is an expression, whatever it looks like.
      {"(define x 1)", "(define x 1)"},
      {"(defmacro m (_) -> 1)", "(defmacro m (_) -> 1)"},
      {"(datatype d (:a))", "(datatype d (:a))"},
      {"(datatype shape (:circle int) (:dot)) (define limit 10) limit",
       "(fix (shape:circle shape:dot) ((function shape:circle (arg0) (%dtcon shape:circle arg0)) "
       "(function shape:dot () (%dtcon shape:dot))) (fix (limit) (10) limit))"},
      {"(f 1) (g 2)", "(begin (f 1) (g 2))"},
      {"(define a 1) (define (f x) x) (f a)", "(fix (a f) (1 (function f (x) x)) (f a))"},
      // Interleaved forms come out as two lists, each in source order.
      {"(f) (define a (g 1)) (h) (define b 2)", "(fix (a b) ((g 1) 2) (begin (f) (h)))"},
      {"(define (f) (define (g) 1) (g)) (f)", "(fix (f) ((function f () (fix (g) ((function g () 1)) (g)))) (f))"},
      // A definition not at the head of a body is a call.
      {"(if c (define x 1)) 2", "(begin (if c (define x 1) #u) 2)"},
  });
}

// A symbol spelt shape:circle and a constructor reference print alike, so comparing text cannot
// tell them apart. This case walks the form and checks the kinds.
TEST(Go, NamesAreSymbolsAndOnlyTheDtconOperandIsAConstructor) {
  TransformRun run;
  const Sexp* r = run.go("(datatype shape (:circle int) (:dot)) (define limit 10) limit");
  // The form is (fix names functions body): the second item holds the names and the third the
  // functions, and the first entry of each belongs to shape:circle.
  SexpList fix = r->items;
  const Sexp* name = fix->tail->head->items->head;
  const Sexp* function = fix->tail->tail->head->items->head;
  EXPECT_TRUE(name->is(SexpKind::Symbol));
  EXPECT_EQ(name->sym, intern("shape:circle"));
  SexpList parts = function->items;  // function shape:circle (arg0) (%dtcon shape:circle arg0)
  EXPECT_TRUE(parts->tail->head->is(SexpKind::Symbol));
  const Sexp* dtcon = parts->tail->tail->tail->head;
  const Sexp* reference = dtcon->items->tail->head;
  ASSERT_TRUE(reference->is(SexpKind::Constructor));
  EXPECT_EQ(reference->sym, intern("shape"));
  EXPECT_EQ(reference->sym2, intern("circle"));
  // The formals and the arguments are the same objects.
  EXPECT_EQ(parts->tail->tail->head->items->head, dtcon->items->tail->tail->head);
}

TEST(Go, Failures) {
  // In the first two rows, taking out the definitions or declarations leaves no expression for the
  // program. In the third the program has the body 1, and it is f that has none.
  expect_failures({
      {"(define x 1) (define y 2)", "", "\"empty BEGIN\""},
      {"(defmacro m (_) -> 1) (datatype d (:a))", "", "\"empty BEGIN\""},
      {"(define (f x)) 1", "", "\"empty BEGIN\""},
  });
  // Passes an integer straight to go, which expects a list of forms. Text read by the fixture
  // always arrives as a list, so this report can't be reached through the tables.
  TransformRun run;
  auto r = testing::outcome_of([&](Console& c) {
    Transformer(c, run.context, run.special_forms).go(sexp_int(5));
  });
  EXPECT_EQ(r.out, fatal_text("unexpected s-expression in transformer:", "{u5 5}"));
}

TEST(Declarations, Macros) {
  // The result of a macro is expanded again: (m 1) gives (q (n 1)), and then n turns the inner
  // call into (1 1). Macros are gathered before any expression is expanded, which is what lets a
  // use stand above its definition.
  expect_go({
      // The newest macro of a name is found first; a macro can be used above its definition.
      {"(defmacro m (_ x) -> (a x)) (defmacro m (_ x) -> (b x)) (m 1) 2", "(begin (b 1) 2)"},
      {"(m 1) (defmacro m (_ x) -> (q (n x))) (defmacro n (_ y) -> (y y))", "(q (1 1))"},
      // Special forms come before macros.
      {"(defmacro if (_ x) -> x) (if a b)", "(if a b #u)"},
      // Other forms stay in place and in order.
      {"42 () ((f) x) (f x)", "(begin 42 () ((f) x) (f x))"},
  });
  // The object shows how far the clause parser got. With (m a) -> a b, the clause is complete
  // after a, so only the leftover b is reported, while a missing arrow reports from the pattern
  // on. A macro with no clauses at all is accepted and fails only when it is used.
  expect_failures({
      {"(defmacro) 1", "malformed macro definition:", "()", 10},
      {"(defmacro 3 x -> x) 1", "malformed macro definition:", "({u5 3} {u1 x} {u1 ->} {u1 x})"},
      {"(defmacro m (m a) -> a b) 1", "malformed macro definition:", "({u1 b})"},
      {"(defmacro m (m a) a) 1", "malformed macro definition:", "({u0 ({u1 m} {u1 a})} {u1 a})"},
      {"(defmacro m (m a) ->) 1", "malformed macro definition:", "({u0 ({u1 m} {u1 a})} {u1 ->})"},
      {"(defmacro m) (m 1) 2", "no matching clause for macro", "\"(m 1)\""},
  });
}

TEST(Dispatch, Table) {
  // A method call looks the method up through the object's o attribute and passes the object as
  // the first argument, so (x::n) becomes (x.o.n x). The head must be %method with a symbol and
  // exactly one object. Otherwise the form is an ordinary call and its elements are expanded in
  // place.
  expect_expand({
      {"()", "()"},
      {"(f a (g b))", "(f a (g b))"},
      {"x", "x"},
      {"((lambda (x) x) 1)", "((function lambda (x) x) 1)"},
      {"(dt:alt a (if b c))", "(dt:alt a (if b c #u))"},
      {"(5 (if a b))", "(5 (if a b #u))"},
      {"#((if a b) 1)", "#((if a b #u) 1)"},
      {"{a=(if x y) ...}", "{a=(if x y #u) ...}"},
      // Method calls at the head of a call.
      {"(x::n)", "(x.o.n x)"},
      {"(x::n (if a b) c)", "(x.o.n x (if a b #u) c)"},
      {"(x.y::n a)", "(x.y.o.n x.y a)"},
      // Not at the head, or not of the method shape: expanded element by element.
      {"(f x::n)", "(f (%method n x))"},
      {"((%method 5 x) a)", "((%method 5 x) a)"},
      {"((%method n x y) a)", "((%method n x y) a)"},
      // `define` and `quote` are not special forms.
      {"(define x (if a b))", "(define x (if a b #u))"},
  });
}

// Each cinclude leaves a trace in the context when it is expanded. New texts go on the front of
// the list, so the printed 5 4 3 2 1 means that 1 was expanded first.
TEST(Dispatch, SubFormsExpandLeftToRight) {
  TransformRun run;
  run.go_repr("(f (cinclude \"1\") #((cinclude \"2\")) {a=(cinclude \"3\") b=(cinclude \"4\")} (cinclude \"5\").x)");
  EXPECT_EQ(to_printed_string(run.context.c_includes), "(\"5\" \"4\" \"3\" \"2\" \"1\")");
}

TEST(SpecialForms, Table) {
  // The target of set! picks the result: a symbol stays a set!, an array reference becomes
  // %array-set and keeps its flag, and an attribute becomes %rset. Only the last field of a chain
  // is split off, so a.b.c gives field c of the object a.b. Bodies of let-splat, lambda and
  // function collect leading definitions into a fix, just as a program does.
  expect_expand({
      {"(if c x)", "(if c x #u)"},
      {"(if (if a b) (f) (g))", "(if (if a b #u) (f) (g))"},
      {"(set! x (if a b))", "(set! x (if a b #u))"},
      {"(set! x[i] v)", "(%array-set #f x i v)"},
      {"(set! p.f v)", "(%rset f p v)"},
      {"(set! a.b.c v)", "(%rset c a.b v)"},
      {"(set! (%array-ref #f (if a b) i) v)", "(%array-set #f (if a b #u) i v)"},
      {"(begin e)", "e"},
      {"(begin (if a b))", "(if a b #u)"},
      {"(begin a (if b c))", "(begin a (if b c #u))"},
      {"(let-splat () e)", "(let-splat () e)"},
      {"(let-splat ((x (if a b)) (y 2)) (define z x) z)", "(let-splat ((x (if a b #u)) (y 2)) (fix (z) (x) z))"},
      {"(lambda x x)", "(function lambda x x)"},
      {"(lambda (x) a b)", "(function lambda (x) (begin a b))"},
      {"(function f (x) (define y x) y)", "(function f (x) (fix (y) (x) y))"},
  });
}

TEST(SpecialForms, Failures) {
  // The object is normally the list of operands without the head, still unexpanded, as the
  // cinclude row shows. A bad let-splat binding is reported alone instead. Missing formals make a
  // lambda malformed, but a missing body is only noticed when the body is assembled, hence the
  // other message.
  expect_failures({
      {"(if)", "malformed <if>", "()", 10},
      {"(if c)", "malformed <if>", "({u1 c})"},
      {"(if (cinclude \"h\") x y z)", "malformed <if>", "({u0 ({u1 cinclude} {u2 \"h\"})} {u1 x} {u1 y} {u1 z})"},
      {"(set! (car x) v)", "malformed set!", "({u0 ({u1 car} {u1 x})} {u1 v})"},
      {"(set! 5 v)", "malformed set!", "({u5 5} {u1 v})"},
      {"(set! x)", "malformed set!", "({u1 x})"},
      {"(set! x 1 2)", "malformed set!", "({u1 x} {u5 1} {u5 2})"},
      {"(set!)", "malformed set!", "()", 10},
      {"(set! (%array-ref #f x) v)", "malformed set!", "({u0 ({u1 %array-ref} {u4 #f} {u1 x})} {u1 v})"},
      {"(begin)", "", "\"empty BEGIN\""},
      {"(let-splat x e)", "malformed LET-SPLAT", "({u1 x} {u1 e})"},
      {"(let-splat)", "malformed LET-SPLAT", "()", 10},
      {"(let-splat ((x 1) (y)) e)", "malformed binding in LET-SPLAT", "{u0 ({u1 y})}"},
      {"(let-splat ((x 1)))", "", "\"empty BEGIN\""},
      {"(lambda (x))", "", "\"empty BEGIN\""},
      {"(lambda (x) (define y 1))", "", "\"empty BEGIN\""},
      {"(lambda)", "malformed LAMBDA", "()", 10},
      {"(function f)", "malformed FUNCTION", "({u1 f})"},
  });
}

// Both outcomes share one context, so the final list covers the two runs. The if is refused for
// its operand count before a.h can be recorded, while let-splat checks its bindings one at a time.
TEST(SpecialForms, ShapeIsTestedBeforeAnythingIsExpanded) {
  TransformRun run;
  run.outcome("(if (cinclude \"a.h\"))");
  run.outcome("(let-splat ((x (cinclude \"b.h\")) (y)) e)");
  // The binding before the bad one was expanded by then.
  EXPECT_EQ(to_printed_string(run.context.c_includes), "(\"b.h\")");
}

TEST(SpecialForms, MakeNvget) {
  TransformRun run;
  Transformer t(run.console, run.context, run.special_forms);
  // The numbers are the field's index and the alternative's field count. A datatype of nil prints
  // as nothing before the colon.
  EXPECT_EQ(repr(t.make_nvget(sym::nil, intern("a"), 0, 2, intern("v"))), "(%nvget (:a 0 2) v)");
  EXPECT_EQ(repr(t.make_nvget(intern("t"), intern("a"), 0, 2, intern("v"))), "(%nvget (t:a 0 2) v)");
}

TEST(Definitions, Shapes) {
  // A body of one expression stays bare, and a longer one is wrapped in begin. An arrow counts as
  // a pattern clause only directly after a plain name: after (f x) it is an ordinary symbol in the
  // body, and inside an init it is just data of the call.
  expect_go({
      {"(define x (g 1)) x", "(fix (x) ((g 1)) x)"},
      {"(define (f a b) e1 e2) f", "(fix (f) ((function f (a b) (begin e1 e2))) f)"},
      {"(define (f) e) f", "(fix (f) ((function f () e)) f)"},
      {"(define x (a -> b)) x", "(fix (x) ((a -> b)) x)"},
      {"(define (f x) -> x) f", "(fix (f) ((function f (x) (begin -> x))) f)"},
  });
  // Once the name is known to be a symbol, a wrong operand count reports that name. If there is no
  // usable name, the whole operand list is reported under <define>.
  expect_failures({
      {"(define x) 1", "malformed definition", "x"},
      {"(define x 1 2) 1", "malformed definition", "x"},
      {"(define) 1", "malformed <define>", "()", 10},
      {"(define 5 1) 1", "malformed <define>", "({u5 5} {u5 1})"},
      {"(define () 1) 1", "malformed <define>", "({u0 ()} {u5 1})"},
      {"(define (5 a) 1) 1", "malformed <define>", "({u0 ({u5 5} {u1 a})} {u5 1})"},
  });
  // Pattern clauses go to the match compiler before the count of operands is looked at.
  expect_go({{"(define x -> 1) 1", "(fix (x) ((function x () 1)) 1)"}});
}

// The second pass over f finds a let-splat whose call already has m0.o.n as its head. No method
// form is left there to draw a variable, so the numbers stay put.
TEST(Definitions, ExpansionOrderFunctionValuesThenPlainInitsThenBody) {
  // Computed method objects draw match variables, so the numbers show the order: f's body during the
  // collection walk, then a's init, then the body; f's second expansion draws none.
  expect_go({{"(define a ((g)::n)) (define (f) ((h)::n)) ((k)::n)",
              "(fix (a f) ((let-splat ((m1 (g))) (m1.o.n m1)) (function f () (let-splat ((m0 (h))) (m0.o.n m0)))) "
              "(let-splat ((m2 (k))) (m2.o.n m2)))"}});
}

TEST(Definitions, CFormsInAFunctionBodyMeetTheirEmptyBegin) {
  TransformRun run;
  // Expanding (cinclude "s.h") leaves (begin) in the body of f, and a second pass over that body
  // reports it as empty. top.h is missing from the list below because the program's own body comes
  // after the definitions and was never reached.
  auto r = run.outcome("(cinclude \"top.h\") (define x (cinclude \"v.h\")) (define (f) (cinclude \"s.h\") (g)) (f)");
  EXPECT_EQ(r.out, fatal_text("", "\"empty BEGIN\""));
  // The function body's first expansion happens during collection, before the plain init.
  EXPECT_EQ(to_printed_string(run.context.c_includes), "(\"v.h\" \"s.h\")");
}

TEST(VariantCase, Examples) {
  // Tags, field counts and bodies are parallel lists in reverse clause order: leaf then node gives
  // (node leaf) and (3 0). In (:node l _ r) the underscore binds nothing but still takes a
  // position, so r reads field 2 of 3. The datatype is the optional first symbol, nil when absent,
  // and a prefix on a clause such as e:b does not replace it. The let stays because no macro
  // defines it here.
  expect_expand({
      {"(vcase tree x ((:leaf) 0) ((:node l _ r) (f l r)))",
       "(%nvcase tree x (node leaf) (3 0) ((let ((l (%nvget (tree:node 0 3) x)) (r (%nvget (tree:node 2 3) x))) "
       "(f l r)) 0) (%match-error #f))"},
      {"(vcase v ((:pair a b) (g a b)) (else 0))",
       "(%nvcase nil v (pair) (2) ((let ((a (%nvget (:pair 0 2) v)) (b (%nvget (:pair 1 2) v))) (g a b))) 0)"},
      {"(vcase x)", "(%nvcase nil x () () () (%match-error #f))"},
      {"(vcase d x)", "(%nvcase d x () () () (%match-error #f))"},
      {"(vcase x (else (if a b) c))", "(%nvcase nil x () () () (begin (if a b #u) c))"},
      {"(vcase d x ((:a _ y) y))", "(%nvcase d x (a) (2) ((let ((y (%nvget (d:a 1 2) x))) y)) (%match-error #f))"},
      {"(vcase d x ((:a _ _) 1) ((e:b p) p))",
       "(%nvcase d x (b a) (1 2) ((let ((p (%nvget (d:b 0 1) x))) p) 1) (%match-error #f))"},
      {"(vcase x ((e:b p) p))", "(%nvcase nil x (b) (1) ((let ((p (%nvget (:b 0 1) x))) p)) (%match-error #f))"},
      {"(vcase d x ((:a) 1) ((:b) 2) ((:c) 3))", "(%nvcase d x (c b a) (0 0 0) (3 2 1) (%match-error #f))"},
  });
}

// Shows that the form built by vcase goes through the expander again: the let around the fields is
// replaced as soon as a macro of that name exists.
TEST(VariantCase, WithTheLetMacroTheFieldsAreBoundInCoreForms) {
  TransformRun run;
  EXPECT_EQ(run.go_repr("(defmacro let (_ ((n i) ...) b ...) -> (let-splat ((n i) ...) b ...)) "
                        "(vcase tree x ((:leaf) 0) ((:node l _ r) (f l r)))"),
            "(%nvcase tree x (node leaf) (3 0) ((let-splat ((l (%nvget (tree:node 0 3) x)) "
            "(r (%nvget (tree:node 2 3) x))) (f l r)) 0) (%match-error #f))");
}

TEST(VariantCase, WithoutElseEveryCaseHoldsTheOneMatchErrorForm) {
  TransformRun run;
  Transformer t(run.console, run.context, run.special_forms);
  for (const char* text : {"(vcase x)", "(vcase d x ((:a) 1) ((:b) 2))"}) {
    const Sexp* r = t.expand(run.read(text)->head);
    // Compares pointers, not text: the last item must be the run's shared form itself, not a copy
    // that prints the same.
    EXPECT_EQ(last(r->items), run.globals.match_error_form) << text;
  }
}

TEST(VariantCase, Failures) {
  // The first operand must be a symbol in either reading, as datatype or as subject, so a call
  // there is refused before any clause is looked at.
  expect_failures({
      {"(vcase)", "expand-vcase", "()", 10},
      {"(vcase (f y) ((:a) 1))", "expand-vcase", "({u0 ({u1 f} {u1 y})} {u0 ({u0 ({u9 nil a})} {u5 1})})"},
      {"(vcase d x ((:a)))", "", "\"empty BEGIN\""},
  });
  // Here the offending clause is printed first, then the report with the clauses from that one on.
  // In the first row (f y) is no symbol, so d becomes the subject and (f y) is read as a clause.
  // An else followed by another clause is refused at the else, not at the one after it.
  struct Case {
    const char* form;
    std::string printed;  // pp of the offending clause
    const char* object;
  } cases[] = {
      {"(vcase d (f y) ((:a) 1))", "(f y)", "({u0 ({u1 f} {u1 y})} {u0 ({u0 ({u9 nil a})} {u5 1})})"},
      {"(vcase x (else 1) ((:a) 2))", "(else 1)", "({u0 ({u1 else} {u5 1})} {u0 ({u0 ({u9 nil a})} {u5 2})})"},
      {"(vcase x ((:a) 1) 5)", "5", "({u5 5})"},
      {"(vcase x (() 1))", "(() 1)", "({u0 ({u0 ()} {u5 1})})"},
      {"(vcase x ((a) 1))", "((a) 1)", "({u0 ({u0 ({u1 a})} {u5 1})})"},
      {"(vcase x (other 1))", "(other 1)", "({u0 ({u1 other} {u5 1})})"},
  };
  for (const auto& c : cases) {
    TransformRun run;
    auto r = run.outcome(c.form);
    EXPECT_EQ(r.out, c.printed + fatal_text("split-alts", c.object)) << c.form;
  }
}

// Bodies are listed in reverse, so the variable numbers are what reveals the order: :a holds m0
// and :b holds m1, although b's body is printed first.
TEST(VariantCase, BodiesExpandInClauseOrderElseLast) {
  // Computed method objects number their variables in expansion order; the second pass draws none.
  expect_expand({{"(vcase d x ((:a) ((f)::n)) ((:b) ((g)::n)) (else ((h)::n)))",
                  "(%nvcase d x (b a) (0 0) ((let-splat ((m1 (g))) (m1.o.n m1)) (let-splat ((m0 (f))) (m0.o.n m0))) "
                  "(let-splat ((m2 (h))) (m2.o.n m2)))"}});
}

TEST(Match, SubjectsAndFailures) {
  expect_failures({
      {"(match)", "malformed match expression", "()", 10},
      {"(match x y)", "malformed match expression", "({u1 x} {u1 y})"},
  });
  expect_go({{"(match x with p -> b)", "(let_subst (p x) b)"}});
  // Subjects that are not symbols get a match variable each, before the rules are compiled.
  TransformRun run;
  // Only (f y) and the quoted a draw a variable, which gives the count of 2, while x is used
  // directly. The outcome itself is ignored, since the side effects are what is checked.
  run.outcome("(match (f y) x 'a with p -> b)");
  EXPECT_EQ(run.globals.match_var_counter.get(), 2);
  EXPECT_NE(find_symbol("m0"), nullptr);
  EXPECT_NE(find_symbol("m1"), nullptr);
}

// Each C-level form is replaced by an empty begin, and its text moves to the context. Includes are
// kept newest first, so they are reversed to get source order, and the repeated a.h is not merged.
TEST(CForms, IncludesAndVerbatimTexts) {
  TransformRun run;
  EXPECT_EQ(run.go_repr("(cinclude \"a.h\") (cverbatim \"int x;\") (cinclude \"b.h\") (cinclude \"a.h\") 1"),
            "(begin (begin) (begin) (begin) (begin) 1)");
  EXPECT_EQ(to_printed_string(reverse(run.context.c_includes)), "(\"a.h\" \"b.h\" \"a.h\")");
  EXPECT_EQ(to_printed_string(run.context.c_verbatims), "(\"int x;\")");
}

TEST(CForms, Table) {
  // The first two operands of %%cexp, signature and template, are left as written, and only the
  // arguments are expanded. An %nvcase is returned untouched, even with a (begin) inside that
  // would end the run if expanded, so the output of vcase passes through a second expansion
  // unchanged.
  expect_expand({
      {"(%%cexp s t)", "(%%cexp s t)"},
      {"(%%cexp (if a b) t (if c d) y)", "(%%cexp (if a b) t (if c d #u) y)"},
      {"(%nvcase)", "(%nvcase)"},
      {"(%nvcase (if a b) (begin))", "(%nvcase (if a b) (begin))"},
  });
  // The two C text forms take exactly one string. A %%cexp needs at least its first two operands,
  // but may have no arguments, as the table above shows.
  expect_failures({
      {"(cinclude s)", "malformed <cinclude>", "({u1 s})"},
      {"(cinclude \"a\" \"b\")", "malformed <cinclude>", "({u2 \"a\"} {u2 \"b\"})"},
      {"(cinclude)", "malformed <cinclude>", "()", 10},
      {"(cverbatim 1)", "malformed <cverbatim>", "({u5 1})"},
      {"(cverbatim)", "malformed <cverbatim>", "()", 10},
      {"(%%cexp s)", "malformed %%cexp", "({u1 s})"},
      {"(%%cexp)", "malformed %%cexp", "()", 10},
  });
}

TEST(Constructors, ShapeAndFlag) {
  TransformRun run;
  // Both datatypes share one fix, in source order. The formals restart at arg0 for each
  // constructor, and one without fields becomes a function of no arguments.
  EXPECT_EQ(run.go_repr("(datatype shape (:circle int) (:rect int int)) (datatype flag (:on) (:off)) p"),
            "(fix (shape:circle shape:rect flag:on flag:off) ((function shape:circle (arg0) (%dtcon shape:circle arg0)) "
            "(function shape:rect (arg0 arg1) (%dtcon shape:rect arg0 arg1)) (function flag:on () (%dtcon flag:on)) "
            "(function flag:off () (%dtcon flag:off))) p)");
}

TEST(Constructors, TwelveFieldsAndRepeatedNames) {
  // Repeated constructor names are all kept in the fix, unlike repeated definitions, which end the
  // run. A datatype without alternatives adds no functions, so no fix is built and the program is
  // just p.
  expect_go({
      {"(datatype big (:a int int int int int int int int int int int int)) p",
       "(fix (big:a) ((function big:a (arg0 arg1 arg2 arg3 arg4 arg5 arg6 arg7 arg8 arg9 arg10 arg11) "
       "(%dtcon big:a arg0 arg1 arg2 arg3 arg4 arg5 arg6 arg7 arg8 arg9 arg10 arg11))) p)"},
      {"(datatype t (:a) (:a int)) (datatype t (:b)) p",
       "(fix (t:a t:a t:b) ((function t:a () (%dtcon t:a)) (function t:a (arg0) (%dtcon t:a arg0)) "
       "(function t:b () (%dtcon t:b))) p)"},
      {"(datatype t) p", "p"},
  });
}

TEST(Constructors, NamesAreInternedInVisitingOrderNewestFirst) {
  TransformRun run;
  run.go("(datatype d (:a int int) (:b int)) (datatype e (:c)) p");
  // e first, then d's alternatives b then a; each name before its formals.
  const char* order[] = {"e:c", "d:b", "arg0", "d:a", "arg1"};
  // Symbol indices grow as names are interned, so each neighbouring pair checks one step. d:b has
  // one field and introduces arg0, while d:a reuses it and adds only arg1, which is why arg1 comes
  // last. The printed fix would not show this, as it lists the names in source order.
  for (int i = 0; i + 1 < 5; ++i)
    EXPECT_LT(find_symbol(order[i])->index, find_symbol(order[i + 1])->index) << order[i];
}

// ---- Mended faults -------------------------------------------------------------------------------------

TEST(Mends, QuotedDataStayAsWritten) {
  // Only a quote with exactly one operand keeps its datum untouched. That is why '(begin) passes
  // here although an unquoted (begin) ends the run. Macros are tried first, so one named quote
  // still applies.
  expect_go({
      {"'(if a b)", "(quote (if a b))"},
      {"'(begin)", "(quote (begin))"},
      {"(defmacro list (_ x) -> (cons x)) (f '(list 1) (list 2))", "(f (quote (list 1)) (cons 2))"},
      // Other shapes of quote are calls.
      {"(quote (if a b) c)", "(quote (if a b #u) c)"},
      {"(quote)", "(quote)"},
      // A macro named quote still takes it.
      {"(defmacro quote (_ x) -> (q x)) 'a", "(q a)"},
  });
}

TEST(Mends, AComputedMethodObjectIsEvaluatedOnceAndExpanded) {
  // The object is needed twice, for the lookup and as the first argument. Binding (f y) to m0
  // makes the call happen once, whereas a symbol or an attribute chain needs no variable.
  expect_go({
      {"((f y)::n a)", "(let-splat ((m0 (f y))) (m0.o.n m0 a))"},
      {"((if c d)::n (if a b))", "(let-splat ((m0 (if c d #u))) (m0.o.n m0 (if a b #u)))"},
      {"(define (g) ((h)::n)) (g)", "(fix (g) ((function g () (let-splat ((m0 (h))) (m0.o.n m0)))) (g))"},
      // A symbol or an attribute chain over one is read twice as written.
      {"(define (g) (x.y::n 1)) (g)", "(fix (g) ((function g () (x.y.o.n x.y 1))) (g))"},
  });
  // The object is expanded before the operands.
  TransformRun run;
  // The object here is itself a list holding a cinclude. The list is newest first, so 2 before 1
  // means that the object came first.
  run.go("(((cinclude \"1\") (g))::n (cinclude \"2\"))");
  EXPECT_EQ(to_printed_string(run.context.c_includes), "(\"2\" \"1\")");
}

TEST(Mends, ARepeatedAlternativeInACaseEndsTheRun) {
  // Alternatives are compared by name alone, without the prefix: :a and e:a count as the same one.
  // The fields they bind make no difference.
  expect_failures({
      {"(vcase d x ((:a) 1) ((:b) 2) ((:a) 3))", "repeated alternative in vcase", "a"},
      {"(vcase x ((:b) 1) ((:a y) y) ((e:a) 2) (else 0))", "repeated alternative in vcase", "a"},
  });
}

TEST(Mends, ADuplicateDefinitionEndsTheRunBeforeAnyInitIsExpanded) {
  // Plain and function definitions share one set of names, and the rule holds in every body that
  // collects definitions, not just at the top level.
  expect_failures({
      {"(define a 1) (define b 2) (define a 3) a", "duplicate definition", "a"},
      {"(define (f) (define x 1) (define (x) 2) x) f", "duplicate definition", "x"},
      {"(let-splat () (define y 1) (define y 2) y)", "duplicate definition", "y"},
  });
  TransformRun run;
  run.outcome("(define a (cinclude \"x.h\")) (define a 2) a");
  EXPECT_EQ(run.context.c_includes, nullptr);
}

// In the first row the pair (a b) is the outer one, so inside it a already means b's value, and (x
// a) would give x the wrong subject. Copying a to m0 outside both pairs keeps its value for the
// inner one.
TEST(Mends, ASymbolSubjectSpeltLikeAVariableOfALaterColumnGetsAMatchVariable) {
  // A later column's pair stands outside an earlier one's, so its variable would take the earlier
  // subject's name in the earlier pair.
  expect_go({
      {"(match a b with x a -> c)", "(let ((m0 a)) (let_subst (a b) (let_subst (x m0) c)))"},
      {"(match a b with b a -> c)", "(let ((m0 a)) (let_subst (a b) (let_subst (b m0) c)))"},
      {"(match a b c with c a b -> d)",
       "(let ((m1 b) (m0 a)) (let_subst (b c) (let_subst (a m1) (let_subst (c m0) d))))"},
      // Numbered in subject order with the computed subjects; any rule, and any depth, may hold the name.
      {"(match (f) a b with p q r -> c p q a -> d)",
       "(let ((m1 a) (m0 (f))) (let_subst (r b) (let_subst (q m1) (let_subst (p m0) c))))"},
      {"(match a b with x {l=a} -> c)", "(let ((m0 a)) (let ((b_l b.l)) (let_subst (a b_l) (let_subst (x m0) c))))"},
  });
  // No capture: a variable spelt like its own column's subject, a later subject, or the subject of a
  // column whose pattern binds nothing or is a literal, and the patterns of a nested match.
  const char* unchanged[] = {
      "(match a b with a b -> c)",
      "(match a b with b x -> c)",
      "(match a b with _ a -> c)",
      "(match a b with 1 a -> c)",
      "(match a b with x y -> (match y with a -> c))",
  };
  for (const char* text : unchanged) {
    TransformRun run;
    SexpList forms = run.read(text);
    // Taken after the text is read, because reading interns the symbols of the program itself. Any
    // later growth then comes from the transformer, so this catches a match variable that was
    // created but never used.
    const std::int64_t symbols = Session::current().symbols.counter();
    Transformer t(run.console, run.context, run.special_forms);
    const Sexp* code = t.go(sexp_list(forms));
    EXPECT_EQ(repr(code).find("(let ((m"), std::string::npos) << text;
    EXPECT_EQ(run.globals.match_var_counter.get(), 0) << text;
    EXPECT_EQ(Session::current().symbols.counter(), symbols) << text;
  }
}

// ---- Depth ---------------------------------------------------------------------------------------------

TEST(Depth, DeepNestingExpands) {
  // Expansion recurses once per nested form, so a hundred thousand levels need the larger stack.
  // The callback's return value comes back as the status.
  const int status = on_big_stack([] {
    const int n = 100000;
    std::string deep;
    for (int i = 0; i < n; ++i) deep += "(if a ";
    deep += "x";
    for (int i = 0; i < n; ++i) deep += ")";
    TransformRun run;
    const Sexp* r = run.go(deep);
    int depth = 0;
    // Follows the third item of each (if a X #u), which is the nested branch, until it reaches the
    // symbol x. The count then proves that no level was lost.
    for (; r->is(SexpKind::List); r = r->items->tail->tail->head) ++depth;
    EXPECT_EQ(depth, n);
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(Depth, EndlessMacrosMeetTheBound) {
#if defined(__SANITIZE_ADDRESS__)
  // Unwinding from a stack this deep is past what AddressSanitizer tracks: it reports false errors.
  GTEST_SKIP();
#endif
  // The macro rewrites (m) to itself, so expansion can never finish by itself. The run must stop
  // at the depth limit with a report naming the form, before the stack runs out.
  const int status = on_big_stack([] {
    TransformRun run;
    auto endless = run.outcome("(defmacro m (_) -> (m)) (m) 1");
    EXPECT_EQ(endless.out, fatal_text("macro expansion too deep", "\"(m)\""));
    return 0;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace ombrel
