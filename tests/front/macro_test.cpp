/*
 * Checks the macro expander in layers: matching a form against a pattern, binding pattern
 * variables to parts of the form, filling a template from those bindings, and macro objects that
 * pick a clause and expand it. Patterns, templates and forms are mostly written as source text and
 * read by sx, and results are mostly compared as the text repr gives. Reading creates symbols in
 * the current session, so a Session has to be open before forms are built. Calls that are meant to
 * fail run inside outcome_of, so that their report can be compared.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/entry.h"
#include "core/fatal.h"
#include "front/macro.h"
#include "front/sexp_equal.h"
#include "front/sexp_print.h"
#include "tests/front/first_form.h"
#include "tests/support/outcome.h"

namespace ombrel {
namespace {

using test::sx;

// With a final ellipsis the elements before it are required, except that the one it follows may
// occur zero or more times: (m x y ...) accepts (m 1) but not (m). A name in full angle brackets
// matches only the symbol inside them.
TEST(MacroMatch, PatternTable) {
  Session session;
  struct Case {
    const char* pattern;
    const char* form;
    bool matches;
  } cases[] = {
      {"()", "()", true},
      {"()", "(a)", false},
      {"(x)", "()", false},
      {"(x)", "(1 2)", false},
      {"(m x ...)", "(m)", true},
      {"(m x ...)", "(m 1)", true},
      {"(m x ...)", "(m 1 (2 3) \"s\")", true},
      {"(m x y ...)", "(m)", false},
      {"(m x y ...)", "(m 1)", true},
      {"(m (a b) ...)", "(m (1 2) (3 4))", true},
      {"(m (a b) ...)", "(m)", true},
      {"(m (a b) ...)", "(m (1 2) 3)", false},
      {"(m (a b) ...)", "(m (1 2 3))", false},
      {"(m (a b ...) ...)", "(m (1) (2 3 4))", true},
      {"(m (a b ...) ...)", "(m ())", false},
      // The ellipsis counts only as the last two elements; elsewhere it is a variable.
      {"(m x ... y)", "(m 1 2 3)", true},
      {"(m x ... y)", "(m 1 2)", false},
      {"(m x ... y)", "(m 1 2 3 4)", false},
      {"(...)", "(1)", true},
      {"(...)", "()", false},
      {"(...)", "(1 2)", false},
      {"(a ... ...)", "(1 2 3 4)", true},
      {"(a ... ...)", "()", false},
      // Keywords.
      {"(m <else> x)", "(m else 1)", true},
      {"(m <else> x)", "(m other 1)", false},
      {"(m <else> x)", "(m (else) 1)", false},
      {"(m <else> ...)", "(m)", true},
      {"(m <else> ...)", "(m else else)", true},
      {"(m <else> ...)", "(m else 1)", false},
      {"(m <> x)", "(m a 1)", false},
      // A name that starts with "<" but lacks the closing bracket matches any symbol.
      {"(m < x)", "(m foo 1)", true},
      {"(m < x)", "(m <= 1)", true},
      {"(m < x)", "(m 3 1)", false},
      {"(m < x)", "(m (f) 1)", false},
      {"(m <= x)", "(m foo 1)", true},
      {"(m <= x)", "(m <= 1)", true},
      {"(m <= x)", "(m 3 1)", false},
      {"(m <= x)", "(m (f) 1)", false},
      // Variables match anything; list patterns match only lists.
      {"(m x)", "(m (a b))", true},
      {"(m x)", "(m \"s\")", true},
      {"(m x)", "(m 5)", true},
      {"(m x)", "(m #(1 2))", true},
      {"(m (x))", "(m 5)", false},
      {"(m (x))", "(m a)", false},
      {"(m (x))", "(m #(1))", false},
      {"(m x x)", "(m 1 2)", true},
      {"(head x)", "(other 1)", true},
      // Literals compare structurally.
      {"(m 1 x)", "(m 1 2)", true},
      {"(m 1 x)", "(m 2 2)", false},
      {"(m \"s\" x)", "(m \"s\" 2)", true},
      {"(m \"s\" x)", "(m \"st\" 2)", false},
      {"(m #u)", "(m #u)", true},
      {"(m #(a))", "(m #(a))", true},
      {"(m #(a))", "(m #(b))", false},
      {"(m 1 ...)", "(m 1 1 1)", true},
      {"(m 1 ...)", "(m 1 2)", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matches_pattern_p(sx(c.pattern), sx(c.form)), c.matches) << c.pattern << " against " << c.form;
  }
}

// Environments and skeletons are bare lists of cells, so they are wrapped in a list form to be
// printed.
std::string repr_all(SexpList l) { return repr(sexp_list(l)); }

// A plain variable is bound as (name form). An ellipsis gives one entry, (names environments),
// with one environment for each matched element: body ... over (f a) (g b) yields ((body) (((body
// (f a))) ((body (g b))))). Literals and vectors bind nothing. Binding doesn't report a mismatch:
// (m (x)) against (m 5) just leaves x out, so matching has to come first.
TEST(MacroBindings, EnvironmentShape) {
  Session session;
  struct Case {
    const char* pattern;
    const char* form;
    const char* environment;
  } cases[] = {
      {"(my-let ((name value) ...) body ...)", "(my-let ((a 1) (b 2)) (f a) (g b))",
       "((my-let my-let) ((name value) (((name a) (value 1)) ((name b) (value 2)))) "
       "((body) (((body (f a))) ((body (g b))))))"},
      {"(m x ...)", "(m)", "((m m) ((x) ()))"},
      {"(m <else> x)", "(m else 5)", "((m m) (<else> else) (x 5))"},
      {"(m 1 \"s\" x)", "(m 1 \"s\" 2)", "((m m) (x 2))"},
      {"x", "(a b)", "((x (a b)))"},
      {"(m (x))", "(m 5)", "((m m))"},
      {"#(x)", "#(1)", "()"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(repr_all(get_bindings(sx(c.pattern), sx(c.form))), c.environment) << c.pattern;
  }
}

// A skeleton keeps the variables and one list level for each ellipsis, and drops literals. In (a
// (b d ...) ...) a is outside both ellipses, b under one and d under two, which gives (a (b (d))).
TEST(MacroBindings, Skeletons) {
  Session session;
  struct Case {
    const char* element;
    const char* skeleton;
  } cases[] = {
      {"a", "(a)"},
      {"(a (b d ...) ...)", "(a (b (d)))"},
      {"(v ... end)", "(v ... end)"},
      {"(x ...)", "((x))"},
      {"(1 \"s\" #(a))", "()"},
      {"5", "()"},
  };
  for (const auto& c : cases) EXPECT_EQ(repr_all(get_ellipsis_nestings(sx(c.element))), c.skeleton);
}

// Two skeletons intersect when they share a symbol at the same depth, wherever it stands in its
// level: ((a) b) and (c (a)) do, ((a)) and (a) don't. Equal literals don't count.
TEST(MacroBindings, Intersect) {
  Session session;
  struct Case {
    const char* a;
    const char* b;
    bool want;
  } cases[] = {
      {"a", "a", true},      {"a", "b", false},       {"a", "(a)", false},
      {"(a)", "(b a)", true}, {"((a))", "(a)", false}, {"((a) b)", "(c (a))", true},
      {"(1)", "(1)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(intersect_p(sx(c.a), sx(c.b)), c.want) << c.a << " " << c.b;
}

// Expands without asking whether the form matches, so each table row must pair a pattern with a
// form that does.
const Sexp* expand(const char* pattern, const char* templ, const char* form) {
  return expand_pattern(sx(templ), get_bindings(sx(pattern), sx(form)));
}

// A template ellipsis steps an ellipsis binding that shares a variable with the element at the
// same depth. With a and b both bound by ellipses, (a b) and (b a) both step a and leave b a plain
// symbol, so the order in the pattern decides. In ((v ... end) ...) the inner ellipsis isn't last,
// so the outer one sees v at depth one while the binding holds it at depth two, and nothing is
// repeated.
TEST(MacroExpand, TemplateTable) {
  Session session;
  struct Case {
    const char* pattern;
    const char* templ;
    const char* form;
    const char* want;
  } cases[] = {
      {"(m x)", "(g x x)", "(m (f 1))", "(g (f 1) (f 1))"},
      {"(m x)", "(if x y)", "(m 1)", "(if 1 y)"},
      {"(m <else> x)", "(<else> x)", "(m else 5)", "(else 5)"},
      {"(m x ...)", "(list x ...)", "(m)", "(list)"},
      {"(m x ...)", "(list x ...)", "(m 1 2 3)", "(list 1 2 3)"},
      {"(m f x ...)", "(begin (f x) ...)", "(m g 1 2)", "(begin (g 1) (g 2))"},
      // Variables of two pattern ellipses are not stepped together.
      {"(m (a ...) (b ...))", "((a b) ...)", "(m (1 2) (3 4))", "((1 b) (2 b))"},
      {"(m (a ...) (b ...))", "((b a) ...)", "(m (1 2) (3 4))", "((b 1) (b 2))"},
      // Each template ellipsis consumes one pattern ellipsis.
      {"(m (a ...) ...)", "(list a ...)", "(m (1 2) (3))", "(list)"},
      {"(m (a ...) ...)", "(list a)", "(m (1 2) (3))", "(list a)"},
      {"(m (a ...) ...)", "(list (a ...) ...)", "(m (1 2) (3))", "(list (1 2) (3))"},
      {"(m (k v ...) ...)", "((k v ...) ...)", "(m (a 1 2) (b))", "((a 1 2) (b))"},
      {"(m (k v ...) ...)", "((v ...) ... k)", "(m (a 1 2) (b))", "((1 2) () k)"},
      {"(m (k v ...) ...)", "(k ...)", "(m (a 1 2) (b))", "(a b)"},
      // A template ellipsis with no variable at its depth repeats nothing.
      {"(m x ...)", "(list y ... z)", "(m 1 2)", "(list z)"},
      {"(m a x ...)", "(list a ... 0)", "(m 1 2)", "(list 0)"},
      {"(m x ...)", "(list 7 ...)", "(m 1 2)", "(list)"},
      {"(m x ...)", "(x ... end)", "(m 1 2)", "(1 2 end)"},
      {"(m (k v ...) ...)", "((k v ... end) ...)", "(m (a 1 2))", "((a 1 2 end))"},
      {"(m (k v ...) ...)", "((v ... end) ...)", "(m (a 1 2))", "()"},
      // An ellipsis that follows no element is an ordinary symbol.
      {"(m x ...)", "(... x)", "(m 1)", "(... x)"},
      {"(m x ...)", "(x ... ...)", "(m 1 2)", "(1 2 ...)"},
      {"(m ... y)", "(... y)", "(m 1 2)", "(1 2)"},
      {"(m ... y)", "(f ... y)", "(m 1 2)", "(2)"},
      // Atoms are copied unexamined.
      {"(m x)", "#(x)", "(m 1)", "#(x)"},
      {"(m x)", "(f #(x) {a=x} x.y dt:x \"x\")", "(m 1)", "(f #(x) {a=x} x.y dt:x \"x\")"},
      {"(m x)", "x", "(m (a b))", "(a b)"},
      {"(m x x)", "(list x)", "(m 1 2)", "(list 1)"},
      {"(m x)", "m", "(m 1)", "m"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(repr(expand(c.pattern, c.templ, c.form)), c.want) << c.pattern << " -> " << c.templ;
  }
}

TEST(MacroExpand, SharesBoundFormsAndLiterals) {
  Session session;
  const Sexp* pattern = sx("(m x)");
  const Sexp* form = sx("(m (f 1))");
  const Sexp* templ = sx("(g x x #(y))");
  const Sexp* out = expand_pattern(templ, get_bindings(pattern, form));
  const Sexp* bound = form->items->tail->head;
  // Addresses are compared, not text. Both places of x hold the very node from the use, and the
  // vector is the template's own, so a form changed in place after expansion would change
  // everywhere it is shared.
  EXPECT_EQ(out->items->tail->head, bound);
  EXPECT_EQ(out->items->tail->tail->head, bound);
  EXPECT_EQ(out->items->tail->tail->tail->head, templ->items->tail->tail->tail->head);
  EXPECT_EQ(expand_pattern(sx("x"), get_bindings(pattern, form)), bound);
}

std::string run_report(const std::function<void()>& body) {
  return testing::outcome_of([&](Console&) { body(); }).out;
}

// The ellipsis after x makes the expansion look into the ellipsis entries of the environment. Such
// an entry must have two parts, the second a list whose members are lists themselves; (a b c),
// ((x) 5) and ((x) (7)) break these rules one after the other.
TEST(MacroExpand, MalformedEnvironments) {
  Session session;
  struct Case {
    std::function<void()> body;
    std::string out;
  } cases[] = {
      {[] { expand_list(sx("(x ...)")->items, cons(sx("(a b c)"), SexpList{nullptr})); },
       "\n***\nRuntime Error, halting: \"unexpected args to ellipsis-sub-envs\"\n"
       "\"unexpected args to ellipsis-sub-envs\"\n"},
      {[] { expand_list(sx("(x ...)")->items, cons(sx("((x) 5)"), SexpList{nullptr})); },
       "\nexpected sexp:list \n***\nRuntime Error, halting: {u5 5}\n{u5 5}\n"},
      {[] { expand_list(sx("(x ...)")->items, cons(sx("((x) (7))"), SexpList{nullptr})); },
       "\n***\nRuntime Error, halting: \"expected list\"\n\"expected list\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(run_report(c.body), c.out);
  // Bindings of another shape are passed over by a plain lookup.
  SexpList env = cons(sx("(x)"), cons(sx("(x 1 2)"), cons(sx("(x 3)"), SexpList{nullptr})));
  // (x) has one part and (x 1 2) three, so the first entry of the form (name value) is (x 3).
  EXPECT_EQ(repr(expand_pattern(sx("x"), env)), "3");
}

// This runs on the test's ordinary stack, so matching, binding and expanding must not go one call
// deeper for each element of a long list.
TEST(MacroExpand, LongOperandLists) {
  Session session;
  ListBuilder<const Sexp*> b;
  b.push(sexp_symbol(intern("m")));
  for (int i = 0; i < 200000; ++i) b.push(sexp_int(i));
  const Sexp* form = sexp_list(b.finish());
  const Sexp* pattern = sx("(m x ...)");
  ASSERT_TRUE(matches_pattern_p(pattern, form));
  const Sexp* out = expand_pattern(sx("(list x ...)"), get_bindings(pattern, form));
  EXPECT_EQ(length(out->items), 200001u);
  EXPECT_EQ(out->items->tail->tail->tail->head->number, 2);
}

// Keeps the order given, which is the order in which apply tries the clauses. It reads source
// text, so a Session has to be open.
MacroClauseList clauses(std::initializer_list<std::pair<const char*, const char*>> cs) {
  ListBuilder<const MacroClause*> b;
  for (auto [p, t] : cs) b.push(macro_clause(sx(p), sx(t)));
  return b.finish();
}

TEST(MacroObject, FirstMatchingClauseWins) {
  Session session;
  // (m 1) also matches the second clause exactly, but the first takes it; there is no search for
  // the closest match.
  const Macro* m = make_macro(intern("m"), clauses({{"(m x)", "(first x)"},
                                                    {"(m 1)", "(never)"},
                                                    {"(m x y)", "(second y x)"},
                                                    {"(m x ...)", "(rest x ...)"}}));
  struct Case {
    const char* use;
    const char* want;
  } cases[] = {
      {"(m 1)", "(first 1)"},
      {"(m a b)", "(second b a)"},
      {"(m)", "(rest)"},
      {"(m a b c)", "(rest a b c)"},
      // Uses inside the expansion stay unexpanded.
      {"(m (m 2))", "(first (m 2))"},
  };
  for (const auto& c : cases) EXPECT_EQ(repr(m->apply(sx(c.use))), c.want);
}

// A clause whose last pattern variable appears in the template only as "r ..." ending lists hands the
// use's own rest on; every clause expands as the general expansion of its bindings would.
TEST(MacroObject, RestSharedWhereOnlySplicedAtTheEnd) {
  Session session;
  struct Case {
    const char* pattern;
    const char* templ;
    const char* use;
    bool shares;  // the first list in the expansion ending in the use's rest
  } cases[] = {
      {"(_ x r ...)", "(cons x (list r ...))", "(list 1 2 3)", true},
      {"(_ x r ...)", "(cons x (list r ...))", "(list 1)", false},
      {"(_ r ...)", "((r ...) (r ...))", "(m a b)", true},
      {"(_ (a ...) r ...)", "((a r ...) ...)", "(m (p q) 1 2)", true},
      {"(_ <to> x r ...)", "(f x r ...)", "(m to 1 2)", true},
      {"(_ r ...)", "(f r ... end)", "(m a b)", false},
      {"(_ r ...)", "(f r)", "(m a b)", false},
      {"(_ r ...)", "(f (r ...) ...)", "(m a b)", false},
      {"(_ (r) r ...)", "(f r ...)", "(m (a) b c)", false},
      {"(_ r ...)", "(f #(r) r ...)", "(m a b)", true},
  };
  // No sharing is expected when the rest is empty, when "r ..." is followed by more elements, or
  // when r is used without its ellipsis. The r inside #(r) doesn't count, because it is not
  // treated as a variable there.
  for (const auto& c : cases) {
    const Sexp* pattern = sx(c.pattern);
    const Sexp* templ = sx(c.templ);
    const Sexp* use = sx(c.use);
    const Macro* m = make_macro(intern("m"), clauses({{c.pattern, c.templ}}));
    const Sexp* out = m->apply(use);
    EXPECT_EQ(repr(out), repr(expand_pattern(templ, get_bindings(pattern, use)))) << c.pattern << " " << c.templ;
    // The use's elements after the prefix of the pattern.
    SexpList rest = use->items;
    // Drops one element of the use for each one before "r ...". For (_ x r ...) the loop steps
    // over _ and x and stops at r, so (list 1 2 3) leaves the cells of (2 3). The use must have at
    // least that many elements.
    for (SexpList p = pattern->items; p && p->tail && p->tail->tail; p = p->tail) rest = rest->tail;
    bool shared = false;
    std::function<void(const Sexp*)> look = [&](const Sexp* x) {
      if (!x->is(SexpKind::List)) return;
      for (SexpList l = x->items; l; l = l->tail) {
        // Compares list cells, not the forms in them: the same heads would also turn up in a
        // copied list.
        if (l == rest && rest) shared = true;
        look(l->head);
      }
    };
    look(out);
    EXPECT_EQ(shared, c.shares) << c.pattern << " " << c.templ << " " << c.use;
  }
}

// The first clause needs a list of pairs after the name, so (my-let loop ...) falls through to the
// second. There v ... and e ... both step the same binding, once for the names and once for the
// values.
TEST(MacroObject, LetOverLetSplat) {
  Session session;
  const Macro* my_let = make_macro(
      intern("my-let"),
      clauses({{"(my-let ((name value) ...) body ...)", "(let-splat ((name value) ...) body ...)"},
               {"(my-let name ((v e) ...) body ...)", "((lambda (v ...) body ...) e ...)"}}));
  const Sexp* out = my_let->apply(sx("(my-let ((a 1) (b 2)) (f a) (g b))"));
  EXPECT_EQ(repr(out), "(let-splat ((a 1) (b 2)) (f a) (g b))");
  EXPECT_EQ(out->items->head->sym, sym::let_splat);
  EXPECT_EQ(repr(my_let->apply(sx("(my-let loop ((i 0)) (go i))"))), "((lambda (i) (go i)) 0)");
  const Macro* lambda_let =
      make_macro(intern("my-let"), clauses({{"(my-let ((name value) ...) body ...)",
                                             "((lambda (name ...) body ...) value ...)"}}));
  EXPECT_EQ(repr(lambda_let->apply(sx("(my-let ((a 1) (b 2)) (f a) (g b))"))),
            "((lambda (a b) (f a) (g b)) 1 2)");
}

// A macro without clauses fails on any use. The report shows the use as a string, so quotes in its
// text gain a backslash; long text is cut after 52 characters, counted before these backslashes
// are added.
TEST(MacroObject, NoMatchingClause) {
  Session session;
  const Macro* none = make_macro(intern("m"), nullptr);
  const Macro* one = make_macro(intern("m"), clauses({{"(m x)", "x"}}));
  const std::string cut = "(m \\\"say \\\"hi\\\" to everyone\\\" and then a good many furth...";
  struct Case {
    std::function<void()> body;
    std::string object;
  } cases[] = {
      {[&] { none->apply(sx("(m)")); }, "\"(m)\""},
      {[&] { one->apply(sx("(m 1 2)")); }, "\"(m 1 2)\""},
      {[&] {
         one->apply(sexp_list(cons(sx("m"), cons(sexp_string("say \"hi\" to everyone"),
                                                 sx("(and then a good many further words)")->items))));
       },
       "\"" + cut + "\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_report(c.body),
              "\nno matching clause for macro \n***\nRuntime Error, halting: " + c.object + "\n" + c.object + "\n");
  }
}

// A use that shares its parts stands for more text than memory holds: the report shows its start, as
// for any long use, and comes at once.
TEST(MacroObject, NoMatchingClauseForASharedUse) {
  Session session;
  const Sexp* x = sexp_int(1);
  // Each round makes one list that holds the previous one twice, so 200 small steps stand for
  // 2^200 ones when printed. The report must stop at its limit instead of building the whole text
  // first.
  for (int i = 0; i < 200; ++i) x = sexp_list(cons(x, cons(x, SexpList{nullptr})));
  const Sexp* use = sexp_list(cons(sx("m"), cons(x, SexpList{nullptr})));
  const Macro* one = make_macro(intern("m"), clauses({{"(m)", "x"}}));
  const std::string object = "\"(m " + std::string(49, '(') + "...\"";
  EXPECT_EQ(run_report([&] { one->apply(use); }),
            "\nno matching clause for macro \n***\nRuntime Error, halting: " + object + "\n" + object + "\n");
}

TEST(MacroObject, UnreadMacro) {
  Session session;
  // On one line the pattern with these two names would take 1 + 38 + 1 + 39 + 1 = 80 characters,
  // and at that width it is broken, with the second element indented by two.
  const std::string s38(38, 'p'), s39(39, 'p');
  struct Case {
    const Macro* m;
    std::string want;
  } cases[] = {
      {make_macro(intern("empty"), nullptr), "(macro <empty>\n\t)\n"},
      {make_macro(intern("m"), clauses({{"(m x)", "(f x)"}, {"(m x y)", "\"s\""}})),
       "(macro <m>\n\t(m x) (f x)\n\t(m x y) \"s\"\n\t)\n"},
      {make_macro(intern("w"), MacroClauseList{cons(macro_clause(sexp_list(cons(sexp_symbol(intern(s38)),
                                                                                cons(sexp_symbol(intern(s39)),
                                                                                     SexpList{nullptr}))),
                                                                 sx("x")),
                                                    MacroClauseList{nullptr})}),
       "(macro <w>\n\t(" + s38 + "\n  " + s39 + ") x\n\t)\n"},
      {make_macro(intern("q\"uote"), nullptr), "(macro <q\\\"uote>\n\t)\n"},
  };
  for (const auto& c : cases) {
    Console console;
    console.capture();
    c.m->unread_macro(console);
    EXPECT_EQ(console.captured(), c.want);
  }
}

// A stand-in for the transformer's re-expansion: expands every macro use it meets, depth first.
struct Expander {
  const Macro* macro;
  // Atoms and empty lists come back as they are. A use is handed to apply_and_expand together with
  // this object, so that the result is expanded in turn; other lists are rebuilt from their
  // expanded elements.
  const Sexp* operator()(const Sexp* s) const {
    if (!s->is(SexpKind::List) || !s->items) return s;
    if (s->items->head->is_symbol(macro->name)) return macro->apply_and_expand(s, *this);
    ListBuilder<const Sexp*> b;
    for (const Sexp* x : each(s->items)) b.push((*this)(x));
    return sexp_list(b.finish());
  }
};

// A macro that expands into itself must end with a report before the stack runs out. The rows
// cover a use that repeats, one that grows inside other forms, one that ends after two steps, and
// one whose argument doubles.
TEST(MacroObject, ExpansionDepthGuard) {
#if defined(__SANITIZE_ADDRESS__)
  // Unwinding from a stack this deep is past what AddressSanitizer tracks: it reports false errors.
  GTEST_SKIP();
#endif
  struct Case {
    std::vector<std::pair<const char*, const char*>> clauses;
    const char* use;
    std::string out;
  } cases[] = {
      {{{"(loop x)", "(loop x)"}}, "(loop 1)",
       "\nmacro expansion too deep \n***\nRuntime Error, halting: \"(loop 1)\"\n\"(loop 1)\"\n"},
      {{{"(loop x)", "(f (loop (g x)))"}}, "(loop 1)", ""},
      {{{"(loop 0)", "done"}, {"(loop x)", "(loop 0)"}}, "(f (loop 1))", "#u\n"},
      // Each step doubles the argument: the innermost use shares its parts 2^100000 times over.
      {{{"(loop x)", "(loop (x x))"}}, "(loop 1)",
       "\nmacro expansion too deep \n***\nRuntime Error, halting: \"(loop " + std::string(46, '(') +
           "...\"\n\"(loop " + std::string(46, '(') + "...\"\n"},
  };
  for (const auto& c : cases) {
    int status = on_big_stack([&] {
      // The session and the clauses are made inside the function that runs on the big stack, so
      // the symbols belong to the session used there.
      Session session;
      ListBuilder<const MacroClause*> b;
      for (auto [p, t] : c.clauses) b.push(macro_clause(sx(p), sx(t)));
      Expander expand{make_macro(intern("loop"), b.finish())};
      std::string out = run_report([&] {
        const Sexp* result = expand(sx(c.use));
        if (c.out == "#u\n") {
          EXPECT_EQ(repr(result), "(f done)");
        }
      });
      // In this row each step wraps the argument in another (g ...), so the check looks only at
      // the start of the reported text.
      if (c.out.empty()) {
        EXPECT_EQ(out.rfind("\nmacro expansion too deep \n***\nRuntime Error, halting: \"(loop (g (g (g", 0), 0u);
      } else {
        EXPECT_EQ(out, c.out);
      }
      // The depth count must be back at zero even after a failed run, or the next expansion would
      // start with part of its allowance used up.
      EXPECT_EQ(ExpansionDepth::current(), 0);
      return 0;
    });
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
}  // namespace ombrel
