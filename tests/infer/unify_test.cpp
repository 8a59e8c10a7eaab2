/*
 * Checks the unifier on hand-built types and rows: which side becomes the representative, which
 * pair a failure reports, how recursive moo types behave, and how many variables the row rules
 * draw. Each test starts from a fresh InferRun, builds types, calls unify with a Console and a
 * node, then looks at the links through type_find or at the resolved text. Failing cases capture a
 * transcript and compare it with expected_report or search it. Names such as t0 and the checks on
 * tvar_counter depend on the exact order in which variables are made, so an extra new_tvar in a
 * test shifts them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/entry.h"
#include "infer/unify.h"
#include "nodes/print.h"
#include "tests/infer/infer_fixture.h"
#include "types/resolve.h"

namespace ombrel {
namespace {

using test::closed;
using test::InferRun;
using test::lit;
using test::P;
using test::record;
using test::row;
using testing::outcome_of;

// Applies the substitution before printing, so a bound variable shows what it stands for, while an
// unbound one still shows its own name, such as t0.
std::string resolved(const Type* t) { return type_repr(apply_subst(t)); }

// The transcript of a unification that must fail: the listing of `node`, the report, the fatal end.
std::string report_of(const std::function<void(Console&)>& f) { return outcome_of(f).out; }

// pp_node_text already begins and ends with a newline, so the ones added here leave an empty line
// before the listing and another before "Type Error:". The quoted message stands twice at the end,
// once in the halting line and once alone.
std::string expected_report(const Node* node, std::string_view first, std::string_view second) {
  return "\n" + pp_node_text(node) + "\nType Error:\n\t" + std::string(first) + "\n\t" + std::string(second) +
         "\n\n***\nRuntime Error, halting: \"type error\"\n\"type error\"\n";
}

TEST(Unify, OrientationOfJoins) {
  InferRun run;
  Console c;
  Node* n = lit(0);
  const Type* a = new_tvar();
  const Type* b = new_tvar();
  // A variable against itself must stay a root: no parent link may appear.
  unify(c, n, a, a);
  EXPECT_EQ(a->parent, nullptr);
  // Of two variables the left one becomes the representative, so b resolves to t0, the name of a.
  unify(c, n, a, b);
  EXPECT_EQ(type_find(b), a);
  EXPECT_EQ(resolved(b), "t0");

  const Type* x = new_tvar();
  const Type* y = new_tvar();
  // A variable joins a concrete type from either side. The left-wins rule holds only between two
  // of a kind.
  unify(c, n, x, run.types.int_type);
  unify(c, n, run.types.int_type, y);
  EXPECT_EQ(type_find(x), run.types.int_type);
  EXPECT_EQ(type_find(y), run.types.int_type);

  // Two int objects: the second joins the first, shared base type or not.
  const Type* other_int = P("int");
  // Afterwards the run's own int_type is no longer a root, so a check that compares with it by
  // address must go through type_find.
  unify(c, n, other_int, run.types.int_type);
  EXPECT_EQ(type_find(run.types.int_type), other_int);
}

TEST(Unify, ArgumentsPairwiseResultFirst) {
  InferRun run;
  Console c;
  const Type* a = new_tvar();
  // The first component of an arrow is its result, so here int meets int as the result and the
  // variable meets char as the argument.
  unify(c, lit(0), P("arrow", {run.types.int_type, a}), P("arrow", {run.types.int_type, run.types.char_type}));
  EXPECT_EQ(resolved(a), "char");
}

// The order of the pairs shows in the text. The results go first and bind a to int, then the
// arguments compare that int with char. With the arguments first the report would read char, then
// int.
TEST(Unify, ClashReportsTheInnermostPairResolved) {
  InferRun run;
  Node* n = lit(7);
  std::string out = report_of([&](Console& c) {
    const Type* a = new_tvar();
    unify(c, n, P("arrow", {a, a}), P("arrow", {run.types.int_type, run.types.char_type}));
  });
  EXPECT_EQ(out, expected_report(n, "int", "char"));
}

// With two components against three there is no single pair to blame, so the report shows the
// complete arrows.
TEST(Unify, ArityClashPrintsBothWholeTypes) {
  InferRun run;
  Node* n = lit(7);
  const Type* i = run.types.int_type;
  std::string out = report_of([&](Console& c) { unify(c, n, P("arrow", {i, i}), P("arrow", {i, i, i})); });
  EXPECT_EQ(out, expected_report(n, "int->int", "(int, int)->int"));
}

TEST(Unify, NoOccursCheckCyclesResolveToMoo) {
  InferRun run;
  Console c;
  const Type* a = new_tvar();  // t0
  // Nothing stops a variable from joining a type that contains it. Resolving the loop draws a new
  // variable for the moo, which is why t1 appears although the test has made only t0.
  unify(c, lit(0), a, P("list", {a}));
  EXPECT_EQ(resolved(a), "moo(t1, list(t1))");
  // Two cyclic types of one shape unify and end.
  const Type* b = new_tvar();
  unify(c, lit(0), b, P("list", {b}));
  // Going down from list(a) against list(b) leads back to a against b, so the call returns only if
  // that pair already counts as joined.
  unify(c, lit(0), a, b);
  EXPECT_EQ(type_find(a), type_find(b));
}

TEST(Unify, VariableAgainstMooJoinsTheMoo) {
  InferRun run;
  Console c;
  const Type* v = new_tvar();
  const Type* m = P("moo", {v, P("list", {v})});
  const Type* x = new_tvar();
  // The variable takes the moo whole, by address; the moo is not opened.
  unify(c, lit(0), x, m);
  EXPECT_EQ(type_find(x), m);
}

TEST(Unify, MooAgainstPredicateUnifiesVariableAndBody) {
  InferRun run;
  Console c;
  const Type* i = run.types.int_type;
  // moo(v, int->v) against a matching arrow: accepted, the moo stays apart.
  const Type* v = new_tvar();
  const Type* m = P("moo", {v, P("arrow", {v, i})});
  const Type* r = new_tvar();
  const Type* call = P("arrow", {r, P("int")});
  // The moo's variable v takes the whole call, then the body meets the call too: result v against
  // r, argument int against int. Both sides stay finite in memory although v now stands for a type
  // that contains it.
  unify(c, lit(0), m, call);
  EXPECT_EQ(type_find(m), m);
  EXPECT_NE(type_find(call), m);
  EXPECT_EQ(type_find(v), type_find(call));
}

TEST(Unify, MooBodyMustAgreeWithTheOtherSide) {
  InferRun run;
  Node* n = lit(0);
  std::string out = report_of([&](Console& c) {
    const Type* v = new_tvar();
    const Type* m = P("moo", {v, P("arrow", {v, run.types.int_type})});
    // The results agree, since each is a variable, so the clash can only come from the arguments.
    // The moo is the right operand, yet the report names the type from its body, int, first.
    unify(c, n, P("arrow", {new_tvar(), run.types.string_type}), m);
  });
  EXPECT_NE(out.find("\nType Error:\n\tint\n\tstring\n"), std::string::npos) << out;
}

TEST(Unify, TwoMoosJoinAndUnifyPairwise) {
  InferRun run;
  Console c;
  const Type* v = new_tvar();
  const Type* w = new_tvar();
  const Type* m1 = P("moo", {v, P("list", {v})});
  const Type* m2 = P("moo", {w, P("list", {w})});
  // The left side wins here at both levels: m2 joins m1, and inside them w joins v.
  unify(c, lit(0), m1, m2);
  EXPECT_EQ(type_find(m2), m1);
  EXPECT_EQ(type_find(w), v);
}

// ---- Rows --------------------------------------------------------------------------------------------

TEST(UnifyRow, SameLabelsInOrderMakeNoVariable) {
  InferRun run;
  Console c;
  const Type* i = run.types.int_type;
  const Type* ch = run.types.char_type;
  // Labels that already line up are compared entry by entry. The count of 0 below also shows that
  // building closed rows draws no variable.
  unify(c, lit(0), record(row({{"a", i}, {"b", ch}}, closed())), record(row({{"a", P("int")}, {"b", P("char")}}, closed())));
  EXPECT_EQ(run.globals.tvar_counter.get(), 0);
}

TEST(UnifyRow, OtherOrderMakesOneVariable) {
  InferRun run;
  Console c;
  const Type* i = run.types.int_type;
  const Type* x = record(row({{"a", i}, {"b", i}}, closed()));
  const Type* y = record(row({{"b", P("int")}, {"a", P("int")}}, closed()));
  // At the head a meets b. One new variable is enough to bring both rows to the same order, and
  // the two int fields then agree.
  unify(c, lit(0), x, y);
  EXPECT_EQ(run.globals.tvar_counter.get(), 1);
}

// Both halves fix the order of the two lines: abs comes first whichever side lacks the field. In
// the first half the right side lacks a; in the second the reported field is b, which the left
// side lacks.
TEST(UnifyRow, MissingFieldReportsAbsentFirst) {
  InferRun run;
  Node* n = lit(0);
  std::string out = report_of([&](Console& c) {
    unify(c, n, record(row({{"a", run.types.int_type}}, closed())), record(closed()));
  });
  EXPECT_EQ(out, expected_report(n, "abs", "pre(int)"));
  Node* m = lit(1);
  out = report_of([&](Console& c) {
    unify(c, m, record(row({{"a", run.types.int_type}}, closed())), record(row({{"b", run.types.char_type}}, closed())));
  });
  EXPECT_EQ(out, expected_report(m, "abs", "pre(char)"));
}

TEST(UnifyRow, FieldClashInsideReportsFieldTypesWithTheOuterNode) {
  InferRun run;
  Node* n = lit(0);
  std::string out = report_of([&](Console& c) {
    // The rows must first be reordered to pair b with b. The report then shows the bare field
    // types, int and string, not the rows, and lists the node given to the outer call.
    unify(c, n, record(row({{"a", run.types.int_type}, {"b", run.types.int_type}}, closed())),
          record(row({{"b", run.types.string_type}, {"a", run.types.int_type}}, closed())));
  });
  EXPECT_EQ(out, expected_report(n, "int", "string"));
}

TEST(UnifyRow, OpenRowTakesTheOtherRowsRest) {
  InferRun run;
  Console c;
  const Type* rho = new_tvar();
  const Type* rest = row({{"b", run.types.char_type}}, closed());
  // The shared label a is used up on both sides, so rho is left facing the rest. It is bound to
  // that very row, hence the comparison by address.
  unify(c, lit(0), row({{"a", run.types.int_type}}, rho), row({{"a", P("int")}}, rest));
  EXPECT_EQ(type_find(rho), rest);
}

TEST(UnifyRow, DefaultAgainstDefaultOrAbsent) {
  InferRun run;
  Console c;
  const Type* d = new_tvar();
  const Type* e = new_tvar();
  unify(c, lit(0), P("rdefault", {d}), P("rdefault", {e}));
  EXPECT_EQ(type_find(e), d);
  const Type* f = new_tvar();
  // The rdefault on the right is not replaced: its argument becomes abs. The final count of 3
  // covers just d, e and f, so neither rule makes a variable.
  unify(c, lit(0), P("abs"), P("rdefault", {f}));
  EXPECT_EQ(resolved(f), "abs");
  EXPECT_EQ(run.globals.tvar_counter.get(), 3);
}

TEST(UnifyRow, DefaultDistributesOverAPredicate) {
  InferRun run;
  Console c;
  const Type* d = new_tvar();   // t0
  const Type* a1 = new_tvar();  // t1
  const Type* a2 = new_tvar();  // t2
  // One new variable is drawn for each argument of p: t3 and t4. The default's type becomes p over
  // them, and each old argument becomes the default of its own new variable.
  unify(c, lit(0), P("p", {a1, a2}), P("rdefault", {d}));
  EXPECT_EQ(resolved(d), "p(t3, t4)");
  EXPECT_EQ(resolved(a1), "rdefault(t3)");
  EXPECT_EQ(resolved(a2), "rdefault(t4)");
}

TEST(UnifyRow, EntryDistributesOverAPredicate) {
  InferRun run;
  Console c;
  const Type* t = new_tvar();   // t0
  const Type* r = new_tvar();   // t1
  const Type* a1 = new_tvar();  // t2
  // Each argument of p needs two new variables, one for the field type and one for the rest. With
  // a single argument these are t3 and t4, so the next variable made by the test is t5.
  unify(c, lit(0), P("p", {a1}), rlabel(P("l"), t, r));
  EXPECT_EQ(resolved(t), "p(t3)");
  EXPECT_EQ(resolved(r), "p(t4)");
  EXPECT_EQ(resolved(a1), "rlabel(l, t3, t4)");
  // Against a predicate without arguments: two distinct new predicates, no variable.
  const Type* u = new_tvar();  // t5
  const Type* s = new_tvar();  // t6
  unify(c, lit(0), rlabel(P("l"), u, s), P("abs"));
  EXPECT_EQ(resolved(u), "abs");
  // Both print as abs, so only the addresses can show that u and s did not end up sharing one
  // object.
  EXPECT_NE(type_find(u), type_find(s));
  EXPECT_EQ(run.globals.tvar_counter.get(), 7);
}

TEST(UnifyRow, DefaultOnTheLeftMeetsTheEntryFirst) {
  InferRun run;
  Console c;
  const Type* f = new_tvar();
  const Type* d = new_tvar();
  unify(c, lit(0), P("rdefault", {d}), rlabel(P("a"), f, P("rdefault", {P("abs")})));
  // The entry's field type met the default's type: U(d, f) joined f under d.
  EXPECT_EQ(type_find(f), type_find(d));
  // After the field types, the rests meet: rdefault(d) against rdefault(abs). That gives d its
  // value, and f gets it through d.
  EXPECT_EQ(resolved(d), "abs");
}

TEST(UnifyRow, DifferentLabelsOverOneOpenRestFail) {
  InferRun run;
  Node* n = lit(0);
  std::string out = report_of([&](Console& c) {
    const Type* rho = new_tvar();  // t0
    unify(c, n, row({{"a", run.types.int_type}}, rho), row({{"b", run.types.int_type}}, rho));
  });
  // Both lines still end in t0, so rho was left unbound when the clash was found, and each line
  // shows its whole entry.
  EXPECT_EQ(out, expected_report(n, "rlabel(a, pre(int), t0)", "rlabel(b, pre(int), t0)"));
}

TEST(UnifyRow, DifferentLabelsOverOneTailDeeperDownEnd) {
  // {a, c | rho} against {b | rho}: no finite row solves it; the unification ends with a report.
  EXPECT_EQ(on_big_stack([] {
    // The run and its checks live inside the lambda that gets the big stack. The returned 0 only
    // tells the outer check that the body reached its end.
    InferRun run;
    Node* n = lit(0);
    std::string out = outcome_of([&](Console& c) {
      const Type* rho = new_tvar();
      unify(c, n, row({{"a", run.types.int_type}, {"c", run.types.int_type}}, rho), row({{"b", run.types.int_type}}, rho));
    }).out;
    // Just the start of the types and the fatal end are compared, and a failure prints no more
    // than 400 characters, since the reported rows can grow long.
    EXPECT_NE(out.find("\nType Error:\n\trlabel("), std::string::npos) << out.substr(0, 400);
    EXPECT_TRUE(out.ends_with(testing::fatal_text("", "\"type error\""))) << out.substr(0, 400);
    return 0;
  }), 0);
}

TEST(UnifyRow, PermutedRowsOverOneTailStillUnify) {
  // {l0 .. l29 | rho} against the reversed labels over the same rho: a permutation, no error.
  InferRun run;
  Console c;
  const Type* rho = new_tvar();
  std::vector<std::pair<std::string, const Type*>> fields;
  for (int i = 0; i < 30; ++i) fields.push_back({"l" + std::to_string(i), run.types.int_type});
  const Type* x = rho;
  const Type* y = rho;
  // Entries are put in front of the tail, so counting down leaves l0 first in x, while the next
  // loop counts up and leaves l29 first in y.
  for (int i = 29; i >= 0; --i) x = rlabel(P(fields[i].first), P("pre", {P("int")}), x);
  for (int i = 0; i < 30; ++i) y = rlabel(P(fields[i].first), P("pre", {P("int")}), y);
  EXPECT_NO_THROW(unify(c, lit(0), P("rproduct", {x}), P("rproduct", {y})));
}

// {a0 .. | rho} against {b0 .. | rho}: the steps over the shared tail are counted up to the square of
// the labels seen, plus 64; the report names the pair met at the first step past that, and the last
// variable made tells how many steps were taken.
TEST(UnifyRow, SharedTailBoundStopsAtTheSameStep) {
  // By the rule above, 2 + 1 labels allow 9 + 64 = 73 steps, 3 + 2 allow 25 + 64 = 89, and 5 + 4
  // allow 81 + 64 = 145. A change to the bound or to the order of the row steps changes the
  // variable's number or the order of the labels.
  struct Case {
    int a, b;
    std::string_view first, second;
  } cases[] = {
      {2, 1, "rlabel(b0, pre(int), t110)", "rlabel(a0, pre(int), rlabel(a1, pre(int), t110))"},
      {3, 2, "rlabel(b1, pre(int), rlabel(b0, pre(int), t223))",
       "rlabel(a2, pre(int), rlabel(a0, pre(int), rlabel(a1, pre(int), t223)))"},
      {5, 4, "rlabel(b1, pre(int), rlabel(b2, pre(int), rlabel(b3, pre(int), rlabel(b0, pre(int), t653))))",
       "rlabel(a2, pre(int), rlabel(a3, pre(int), rlabel(a4, pre(int), rlabel(a0, pre(int), rlabel(a1, pre(int), "
       "t653)))))"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(on_big_stack([&] {
      InferRun run;
      Node* n = lit(0);
      std::string out = report_of([&](Console& c) {
        const Type* rho = new_tvar();
        const Type* x = rho;
        const Type* y = rho;
        // Counting down puts a0 at the head of the finished row; the b row is built the same way
        // over the same rho.
        for (int i = k.a - 1; i >= 0; --i) x = rlabel(P("a" + std::to_string(i)), P("pre", {P("int")}), x);
        for (int i = k.b - 1; i >= 0; --i) y = rlabel(P("b" + std::to_string(i)), P("pre", {P("int")}), y);
        unify(c, n, P("rproduct", {x}), P("rproduct", {y}));
      });
      EXPECT_EQ(out, expected_report(n, k.first, k.second)) << k.a << " against " << k.b;
      return 0;
    }), 0);
  }
}

TEST(UnifyRow, MalformedRowIsAClashOfShapes) {
  InferRun run;
  Node* n = lit(0);
  // An rlabel with one component instead of a label, a type and a rest must not be taken apart as
  // an entry. It is compared like an ordinary predicate and printed whole.
  std::string out = report_of([&](Console& c) { unify(c, n, P("rlabel", {P("a")}), P("int")); });
  EXPECT_EQ(out, expected_report(n, "rlabel(a)", "int"));
}

}  // namespace
}  // namespace ombrel
