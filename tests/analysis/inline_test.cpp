// The inliner: the decision at each call, the multiplier list, the copies with their new names and
// node ids, the argument substitution, and its failures.
#include <gtest/gtest.h>

#include "analysis/escape.h"
#include "analysis/graph.h"
#include "analysis/inline.h"
#include "analysis/round.h"
#include "tests/analysis/optim_fixture.h"

namespace ombrel {
namespace {

using test::counted;
using test::fatal_of;
using test::OptimRun;
using test::report1;
using test::shape;

// Calls whose operator is a varref of `name`.
int calls_of(const Node* node, std::string_view name) {
  int n = node->is(NodeKind::Call) && node->subs->head->is(NodeKind::Varref) && node->subs->head->t->name->name == name;
  for (const Node* s : each(node->subs)) n += calls_of(s, name);
  return n;
}

// The calls of `name` left after the escape analysis and the inliner run over the program text; the
// message holds the text and the tree.
void expect_calls_left(const std::string& text, std::string_view name, int calls_left) {
  OptimRun r;
  Node* tree = counted(text, r.context);
  escape_analysis(tree, r.context);
  Node* out = inline_functions(tree, r.context);
  EXPECT_EQ(calls_of(out, name), calls_left) << text << "\n" << shape(out);
}

// A function of size 13 (fn, seq, a call of h with nine arguments) and one of size 14 (ten arguments).
constexpr const char* kSmall = "(function f (x) (h x x x x x x x x x))";
constexpr const char* kLarge = "(function f (x) (h x x x x x x x x x x))";

TEST(Inline, TheDecision) {
  struct Case {
    std::string text;
    int calls_left;
  };
  const std::string small = kSmall, large = kLarge;
  const Case cases[] = {
      // 13 is small: every call site.
      {"(fix (h f) (0 " + small + ") (f 1) (f 2))", 0},
      // 14 only where it is called once and does not escape.
      {"(fix (h f) (0 " + large + ") (f 1) (f 2))", 2},
      {"(fix (h f) (0 " + large + ") (f 1))", 0},
      {"(fix (h f) (0 " + large + ") (f 1) (%vector (vector) f))", 1},
      {"(fix (h f) (0 " + small + ") (f 1) (%vector (vector) f))", 0},
      // Never a name beginning with ^, never a recursive function.
      {"(fix (^f) ((function ^f (x) x)) (^f 1))", 1},
      {"(fix (f) ((function f (x) (f x))) (f 1))", 2},
      // Let names and formals are not known functions.
      {"(let-splat ((f (function f (x) x))) (f 1))", 1},
      {"(fix (g) ((function g (f) (f 1) (f 2))) (g 0) (g 0))", 2},
      // A fix-bound name that is not a function.
      {"(fix (f) (1) (f 2))", 1},
      // Aliases lead to the function; a cycle of them to nothing.
      {"(fix (f g) ((function f (x) x) f) (g 1))", 0},
      {"(fix (f g) (g f) (f 1) (g 2))", 1},
  };
  for (const Case& c : cases) expect_calls_left(c.text, c.text.find("^f") != std::string::npos ? "^f" : "f", c.calls_left);
}

TEST(Inline, FunctionsAppliedOnTheSpotAlways) {
  OptimRun r;
  Node* tree = counted("((function lambda (x) x x x x x x x x x x x x x x) 1)", r.context);
  EXPECT_EQ(shape(inline_functions(tree, r.context)), "18:seq[16:'1 16:'1 16:'1 16:'1 16:'1 16:'1 16:'1 16:'1 16:'1 16:'1 16:'1 16:'1 16:'1 16:'1]");
}

TEST(Inline, AFunctionACopyDefinesWaitsForTheNextRound) {
  OptimRun r;
  Node* tree = counted("((function lambda () (fix (h) ((function h () 1)) (h))))", r.context);
  Node* out = inline_functions(tree, r.context);
  EXPECT_EQ(calls_of(out, "h_i0"), 1) << shape(out);
}

TEST(Inline, FunctionsThatCallEachOtherEnd) {
  const std::string pair = "(fix (f g) ((function f (x) (g x)) (function g (y) (f y))) (f 1))";
  {
    // The round finds the cycle first and inlines neither.
    OptimRun r;
    Node* out = inline_functions(counted(pair, r.context), r.context);
    EXPECT_EQ(shape(out->subs->head), "4:fn f(x)[3:seq[2:call[0:g 1:x]]]");
    EXPECT_EQ(calls_of(out, "f"), 2) << shape(out);
  }
  {
    // Without the cycles, the copies stop where they meet the function being copied: f's body holds
    // g's copy, holding f's copy, which stops at the call of g.
    OptimRun r;
    Node* tree = counted(pair, r.context);
    Inliner inliner(r.context);
    Node* out = inliner.inline_(tree);
    EXPECT_EQ(shape(out->subs->head), "4:fn f(x)[3:seq[15:seq[19:seq[20:call[21:g 1:x]]]]]");
  }
  struct Case {
    std::string text;
    std::string name;
    int calls_left;
  };
  const Case cases[] = {
      // A function the cycle calls is no part of it.
      {"(fix (f g h) ((function f (x) (g (h x))) (function g (y) (f y)) (function h (z) z)) (f 1))", "h", 0},
      {"(fix (f g h) ((function f (x) (g (h x))) (function g (y) (f y)) (function h (z) z)) (f 1))", "f", 2},
      // Through an alias.
      {"(fix (f g k) ((function f (x) (k x)) (function g (y) (f y)) g) (f 1))", "f", 2},
      // Through a function defined inside a body.
      {"(fix (f) ((function f (x) (fix (h) ((function h (y) (f y))) (h x)))) (f 1))", "h", 1},
      // A function passed as a value closes no cycle.
      {"(fix (f g) ((function f (x) (g x)) (function g (y) (%vector (vector) f))) (f 1))", "g", 0},
  };
  for (const Case& c : cases) expect_calls_left(c.text, c.name, c.calls_left);
}

// The inliner stops at its budget of made nodes: the call that finds it reached, and every later one,
// stays a call, a function applied on the spot too.
TEST(Inline, TheBudgetEndsTheInlining) {
  struct Case {
    std::int64_t budget;
    int calls_left;
    int applied_left;
  };
  // Three calls of a small function, then a function applied on the spot.
  const std::string text = "(fix (f) ((function f (x) x x)) (f 1) (f 2) (f 3) ((function lambda (y) y) 4))";
  for (const Case& c : {Case{0, 3, 1}, Case{1, 2, 1}, Case{Inliner::kUnlimited, 0, 0}}) {
    OptimRun r;
    Node* tree = counted(text, r.context);
    Inliner inliner(r.context, c.budget);
    Node* out = inliner.inline_(tree);
    int applied = 0;
    for (const Node* s : each(last(out->subs)->subs))
      applied += s->is(NodeKind::Call) && s->subs->head->is(NodeKind::Function);
    EXPECT_EQ(calls_of(out, "f"), c.calls_left) << c.budget << "\n" << shape(out);
    EXPECT_EQ(applied, c.applied_left) << c.budget << "\n" << shape(out);
  }
}

TEST(Inline, TheBudgetCountsPlaces) {
  OptimRun r;
  Node* tree = counted("(fix (f) ((function f (x) x x)) (f 1) (f 2))", r.context);
  const std::int64_t before = count_node_places(tree);
  // A node that stands at two places counts twice.
  Node* shared = tree->subs->head;
  Node* body = last(tree->subs);
  body->subs = cons(shared, body->subs);
  EXPECT_EQ(count_node_places(tree), before + count_node_places(shared));
}

TEST(Inline, MultipliersSpreadToWhatACopiedFunctionUses) {
  OptimRun r;
  const std::string text =
      "(fix (a f g) ((function a () (f 1) (f 2) (f 3)) (function f (x) (g x))"
      " (function g (y) (y y y y y y y y y y y))) (a))";
  Node* tree = counted(text, r.context);
  Inliner inliner(r.context);
  Node* out = inliner.inline_(tree);
  // f is copied three times, so g, called once in f, counts as called three times and, being large,
  // stays a call everywhere: in f, in a's three copies of f and in the copy of a.
  EXPECT_EQ(calls_of(out, "g"), 7);
  EXPECT_EQ(inliner.get_fun_calls(intern("g"), 1), 3);
  EXPECT_EQ(inliner.get_fun_calls(intern("x"), 2), 6);
  EXPECT_EQ(inliner.get_fun_calls(intern("a"), 1), 1);
  // A name keeps its first multiplier; a name that is no key of the graph gives none.
  inliner.set_multiplier(intern("f"), 5);
  inliner.set_multiplier(intern("y"), 5);
  EXPECT_EQ(inliner.get_fun_calls(intern("g"), 1), 3);
  EXPECT_EQ(inliner.get_fun_calls(intern("y"), 1), 1);
}

TEST(Inline, AnAliasCallCountsAndMultipliesUnderItsOwnName) {
  OptimRun r;
  Node* tree = counted("(fix (f g) ((function f (x) x) f) (g 1) (g 2))", r.context);
  Inliner inliner(r.context);
  Node* out = inliner.inline_(tree);
  EXPECT_EQ(calls_of(out, "g"), 0) << shape(out);
  // g's set in the graph holds f: the copied function counts as called twice as often.
  EXPECT_EQ(inliner.get_fun_calls(intern("f"), 1), 2);
  EXPECT_EQ(inliner.get_fun_calls(intern("g"), 1), 1);
}

// A fix init is only the first value of an assigned name: a call through such a name, or through an
// alias chain with an assigned link, stays a call, while the same trees without the assignment inline.
TEST(Inline, AnAssignedNameIsNoAliasNorItsFirstFunction) {
  struct Case {
    std::string text;
    const char* name;
    int calls_left;
  };
  const std::string id = "(function id (x) x)", seven = "(function seven (x) 7)";
  const Case cases[] = {
      {"(fix (id seven kept) (" + id + " " + seven + " id) (set! kept seven) (kept 1))", "kept", 1},
      {"(fix (id seven kept) (" + id + " " + seven + " id) (kept 1))", "kept", 0},
      // Assigned inside a function that the body calls.
      {"(fix (id seven kept change) (" + id + " " + seven + " id (function change () (set! kept seven)))"
       " (change) (kept 1))", "kept", 1},
      // The function bound to the name is its first value too.
      {"(fix (seven kept) (" + seven + " (function kept (x) x)) (set! kept seven) (kept 1))", "kept", 1},
      // A chain whose middle link is assigned, and one whose end is.
      {"(fix (id seven b c) (" + id + " " + seven + " id b) (set! b seven) (c 1))", "c", 1},
      {"(fix (id seven b c) (" + id + " " + seven + " id b) (c 1))", "c", 0},
      {"(fix (id seven b c) (" + id + " " + seven + " id b) (set! id seven) (c 1))", "c", 1},
      // An assigned name inside a copy: its renamed binder counts the copy's assignment.
      {"(fix (id seven f) (" + id + " " + seven +
       " (function f () (fix (k) (id) (set! k seven) (k 1)))) (f))", "k_i0", 1},
  };
  for (const Case& c : cases) expect_calls_left(c.text, c.name, c.calls_left);
}

TEST(Inline, WithoutMultiplierTheOnceCalledLargeFunctionIsCopied) {
  OptimRun r;
  Node* tree = counted("(fix (f g) ((function f (x) (g x)) (function g (y) (y y y y y y y y y y y))) (f 1))",
                       r.context);
  EXPECT_EQ(calls_of(inline_functions(tree, r.context), "g"), 0);
}

TEST(InlineApplication, Classification) {
  OptimRun r;
  Node* tree = counted(
      "(fix (f g h p v w) ((function f (a b c) a b c) (function g (d) (set! d 0) d) (function h (e) e)"
      " (function p (q) q q) 1 2)"
      " (f 7 (h 1) v) (g 8) (h w) (h (%nvget (0 1) v)) (p (%nvget (0 1) v)) (h (%nvget (0 1) w)) (set! w 3))",
      r.context);
  std::vector<Node*> fns = to_vector(tree->subs);
  std::vector<Node*> calls = to_vector(last(tree->subs)->subs);
  Inliner inliner(r.context);
  auto classes = [&](int fn, int call) {
    Inliner::Classification c = inliner.classify(fns[fn], calls[call]->subs->tail);
    std::string out;
    for (std::size_t p : c.substituted) out += std::to_string(p);
    out += "/";
    for (std::size_t p : c.let_bound) out += std::to_string(p);
    return out;
  };
  EXPECT_EQ(classes(0, 0), "20/1");  // a literal, a call, a never-assigned variable
  EXPECT_EQ(classes(1, 1), "/0");    // an assigned formal, whatever its argument
  EXPECT_EQ(classes(2, 2), "/0");    // an assigned variable
  EXPECT_EQ(classes(2, 3), "0/");    // a field of a never-assigned variable, referenced once
  EXPECT_EQ(classes(3, 4), "/0");    // referenced twice
  EXPECT_EQ(classes(2, 5), "/0");    // a field of an assigned variable
}

TEST(InlineApplication, NamesAndNodeIds) {
  OptimRun r;
  Node* tree = counted("(let-splat ((k 0)) (fix (f) ((function f (a b) (let-splat ((y a)) (set! b y) y 5))) (f (k) 7)))",
                       r.context);
  Node* out = inline_functions(tree, r.context);
  // The copy in preorder (the literal 5 shared), then the argument references a_i0 and b_i1 in position
  // order, then the new varset, then the let.
  EXPECT_EQ(shape(last(out->subs)),
            "17:seq[16:fix(f)[9:fn f(a b)[8:seq[7:let(y)[1:a 6:seq[3:set! b[2:y] 4:y 5:'5]]]] "
            "15:seq[29:let(a_i0 b_i1)[12:call[11:k] 13:'7 "
            "19:seq[20:let(y_i0)[26:a_i0 22:seq[28:set! b_i1[24:y_i0] 25:y_i0 5:'5]]]]]]]");
}

TEST(InlineApplication, SuffixesPerApplicationAndPerLetArgument) {
  OptimRun r;
  Node* tree = counted("(let-splat ((k 0)) (fix (f) ((function f (a) (let-splat ((y a)) y))) (f (k)) (f (k))))",
                       r.context);
  Node* out = inline_functions(tree, r.context);
  const std::string s = shape(out);
  EXPECT_NE(s.find("let(a_i0)"), std::string::npos) << s;
  EXPECT_NE(s.find("let(y_i0)"), std::string::npos) << s;
  EXPECT_NE(s.find("let(a_i1)"), std::string::npos) << s;
  EXPECT_NE(s.find("let(y_i1)"), std::string::npos) << s;
}

TEST(InlineApplication, SubstitutedArgumentsAreSharedNodes) {
  OptimRun r;
  Node* tree = counted("(fix (f) ((function f (a) a a a)) (f 3))", r.context);
  Node* out = inline_functions(tree, r.context);
  Node* seq = last(out->subs)->subs->head;
  std::vector<Node*> refs = to_vector(seq->subs);
  ASSERT_EQ(refs.size(), 3u) << shape(out);
  EXPECT_EQ(refs[0], refs[1]);
  EXPECT_EQ(refs[1], refs[2]);
  EXPECT_TRUE(refs[0]->is(NodeKind::Literal));
}

// The placeholder type as the type printer shows it.
#define Q "{u1 ? () {u2 <u1> <u1> #f}}"

TEST(InlineApplication, Failures) {
  {
    OptimRun r;
    Node* tree = counted("(fix (f) ((function f (x) x)) (f 1 2))", r.context);
    EXPECT_EQ(fatal_of([&] { inline_functions(tree, r.context); }).report,
              report1("inline: bad arity", "{u3 0 2 3 ({u3 0 1 2 ({u3 0 0 1 () {u0 x} " Q "}) <u5> " Q "}) {u7 f (x)} " Q "}"));
  }
  {
    OptimRun r;
    Node* tree = counted("(fix (f) ((function f (x) x)) 0)", r.context);
    Inliner inliner(r.context);
    EXPECT_EQ(fatal_of([&] { inliner.inline_application(last(tree->subs), nullptr); }).report,
              report1("inline-application - inlining non-function?", "{u3 0 4 2 ({u3 0 3 1 () {u2 {u1 0}} " Q "}) <u5> " Q "}"));
  }
  {
    OptimRun r;
    Node* tree = counted("(fix (f) ((function f (x) x)) 0)", r.context);
    tree->subs = cons(make_node(node_call(), nullptr), NodeList{nullptr});
    EXPECT_EQ(fatal_of([&] { inline_functions(tree, r.context); }).report,
              "\n***\nRuntime Error, halting: \"Why, sometimes I've believed as many as six impossib...\"\n");
  }
}

#undef Q

}  // namespace
}  // namespace ombrel
