/*
 * Checks how type schemes are built from types and turned back into types, and when a type
 * variable counts as free in an environment. Each test starts a TypeRun, and variables are then
 * numbered t0, t1 and so on in the order they are made, so the expected strings also fix the order
 * in which the functions make them. In an arrow the first argument is the result and the rest are
 * parameters. type_union(x, y) puts y under x, and much of what is tested is who follows such
 * links and who takes types as stored.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/fatal.h"
#include "infer/scheme.h"
#include "tests/types/type_fixture.h"

namespace ombrel {
namespace {

using test::P;
using test::types_of;
using test::TypeRun;

// A call that does not fail gives a marker string, so a missing failure shows up as a text
// mismatch in the caller's EXPECT_EQ.
std::string fatal_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const FatalError& e) {
    return fatal_report(e);
  }
  return "(no failure)";
}

TEST(Instantiate, CopiesEveryPredicateAndSharesNonGenerics) {
  TypeRun run;
  const Type* v = new_tvar();
  const Type* t = P("arrow", {run.types.int_type, v});
  const Type* i = instantiate_type_scheme(nullptr, t);
  EXPECT_NE(i, t);
  // Even the int inside the arrow is rebuilt, so pointer comparison with a shared base type does
  // not hold for an instance.
  EXPECT_NE(i->args()->head, run.types.int_type);
  EXPECT_EQ(i->args()->tail->head, v);
  // The count of 1 is v alone: without generics, instantiation makes no variable.
  EXPECT_EQ(run.tvars.get(), 1);
}

TEST(Instantiate, LastGenericGetsTheLowestId) {
  TypeRun run;
  const Type* a = new_tvar();  // t0
  const Type* b = new_tvar();  // t1
  const Type* i = instantiate_type_scheme(types_of({a, b}), P("arrow", {a, b, a}));
  // Fresh variables are made from the last generic backwards: b gets t2, then a gets t3. (arrow a
  // b a) has result a and parameters b and a, hence (t2, t3)->t3.
  EXPECT_EQ(type_repr(i), "(t2, t3)->t3");  // b2 is t2, a2 t3
  // A bare generic and a bare non-generic.
  EXPECT_EQ(type_repr(instantiate_type_scheme(types_of({a}), a)), "t4");
  EXPECT_EQ(instantiate_type_scheme(types_of({a}), b), b);
}

TEST(Instantiate, LinksAreNotFollowed) {
  TypeRun run;
  const Type* a = new_tvar();
  const Type* b = new_tvar();
  type_union(b, run.types.int_type);
  const Type* i = instantiate_type_scheme(types_of({a}), P("pair", {a, b}));
  // b is linked to int, yet the instance holds b itself. type_repr does not follow the link
  // either, which is why t1 is printed below and not int.
  EXPECT_EQ(i->args()->tail->head, b);
  EXPECT_EQ(type_repr(i), "pair(t2, t1)");
}

TEST(Instantiate, PredicateAmongGenericsFailsAfterTheLaterOnes) {
  TypeRun run;
  const Type* a = new_tvar();
  // The list is worked from the back, so a is handled before the int predicate is reached and
  // refused. The counter then stands at 2: a itself and its fresh variable.
  EXPECT_EQ(fatal_text([&] { instantiate_type_scheme(types_of({run.types.int_type, a}), a); }),
            "\n***\nRuntime Error, halting: \"instantiate-type-scheme\"\n");
  EXPECT_EQ(run.tvars.get(), 2);  // a's fresh variable was made first
}

TEST(OccursInType, AsStored) {
  TypeRun run;
  const Type* v = new_tvar();
  const Type* w = new_tvar();
  type_union(v, w);  // w under v
  EXPECT_TRUE(occurs_in_type(v, v));
  // v and w are one class after the union, but the test compares stored pointers. A caller that
  // wants class membership has to resolve its types first.
  EXPECT_FALSE(occurs_in_type(v, w));
  EXPECT_TRUE(occurs_in_type(v, P("arrow", {run.types.int_type, v})));
  EXPECT_FALSE(occurs_in_type(v, P("arrow", {run.types.int_type, w})));
}

TEST(OccursFreeInTenv, EntriesAndGenerics) {
  TypeRun run;
  const Type* v = new_tvar();
  const Symbol* x = intern("x");
  EXPECT_FALSE(occurs_free_in_tenv(v, nullptr));
  // v is the scheme's own generic, so it is not free in this entry although it occurs in its type.
  TypeEnv only = tenv_extend(x, type_scheme(types_of({v}), P("list", {v})), nullptr);
  EXPECT_FALSE(occurs_free_in_tenv(v, only));
  // A shadowed entry still counts.
  TypeEnv shadowing = tenv_extend(x, mono_scheme(run.types.int_type), tenv_extend(x, mono_scheme(v), nullptr));
  EXPECT_TRUE(occurs_free_in_tenv(v, shadowing));
}

TEST(OccursFreeInTenv, ThroughLinks) {
  // An environment type bound to (arrow r w) holds r and w.
  TypeRun run;
  const Type* f = new_tvar();
  const Type* r = new_tvar();
  const Type* w = new_tvar();
  // Unlike occurs_in_type, the environment check has to go through f's link, because the entry
  // itself stores just the variable f.
  type_union(f, P("arrow", {r, w}));
  TypeEnv env = tenv_extend(intern("f"), mono_scheme(f), nullptr);
  EXPECT_TRUE(occurs_free_in_tenv(r, env));
  EXPECT_TRUE(occurs_free_in_tenv(w, env));
  EXPECT_FALSE(occurs_free_in_tenv(new_tvar(), env));
  // A cycle in the environment's types ends.
  const Type* c = new_tvar();
  type_union(c, P("list", {c}));
  // r is not part of the cycle, so the search cannot stop early at a match; it has to notice that
  // c was already visited and answer false.
  EXPECT_FALSE(occurs_free_in_tenv(r, tenv_extend(intern("c"), mono_scheme(c), nullptr)));
}

TEST(BuildTypeScheme, GenericsInReverseFirstOccurrence) {
  TypeRun run;
  const Type* a = new_tvar();
  const Type* b = new_tvar();
  // First occurrences run a, b, so the generics are stored as b, a. Since instantiation starts
  // from the last generic, the variable that occurs first gets the lowest fresh id.
  const TypeScheme* s = build_type_scheme(P("arrow", {a, b, a}), nullptr);
  EXPECT_EQ(to_vector(s->gens), (std::vector<const Type*>{b, a}));
  EXPECT_EQ(type_repr(s->type), "(t1, t0)->t0");
}

TEST(BuildTypeScheme, ResolvesAndKeepsFreeVariables) {
  TypeRun run;
  const Type* a = new_tvar();
  const Type* b = new_tvar();
  const Type* c = new_tvar();
  type_union(a, c);  // c under a
  const Type* t = P("arrow", {c, b});
  // c resolves to a (t0), and b (t1) is free through y. The stored type is thus the resolved arrow
  // t1->t0, and a is the one generic.
  const TypeScheme* s = build_type_scheme(t, tenv_extend(intern("y"), mono_scheme(b), nullptr));
  EXPECT_NE(s->type, t);
  EXPECT_EQ(type_repr(s->type), "t1->t0");
  EXPECT_EQ(to_vector(s->gens), (std::vector<const Type*>{a}));
  // Everything free: no generics, the resolved copy.
  const TypeScheme* all = build_type_scheme(b, tenv_extend(intern("y"), mono_scheme(b), nullptr));
  EXPECT_EQ(all->gens, nullptr);
  // A variable that is its own root resolves to itself, so the pointers are equal here, while the
  // arrow above came back as a new predicate.
  EXPECT_EQ(all->type, b);
}

// A pinned type's variables stay free, and so does whatever a pinned class is joined with later, in
// either direction of the union, through variables and predicates alike.
TEST(BuildTypeScheme, PinnedVariablesAndWhatTheyJoinStayFree) {
  TypeRun run;
  const Type* a = new_tvar();
  const Type* b = new_tvar();
  const Type* c = new_tvar();
  const Type* d = new_tvar();
  const Type* e = new_tvar();
  // The vector is pinned, not a itself, so pinning has to reach the variables inside a predicate.
  pin_type(P("vector", {a}));
  type_union(b, a);                 // a under b: b's class is pinned now
  type_union(P("list", {c}), b);    // b under the list: c too
  type_union(d, c);                 // c under d
  // The environment is empty, so pinning alone keeps d out of the generics. The chain is a to b, b
  // to (list c), c to d; e is joined to nothing pinned and stays generic.
  const TypeScheme* s = build_type_scheme(P("arrow", {d, e}), nullptr);
  EXPECT_EQ(to_vector(s->gens), (std::vector<const Type*>{e}));
}

TEST(BuildTypeScheme, OuterFormalBoundToAnArrowKeepsItsVariables) {
  // (lambda (k) ... (fix ((h (lambda () (k 1)))) ...)): k is linked to (arrow r int); r stays free.
  TypeRun run;
  const Type* k = new_tvar();
  const Type* r = new_tvar();
  type_union(k, P("arrow", {r, run.types.int_type}));
  TypeEnv env = tenv_extend(intern("k"), mono_scheme(k), nullptr);
  // The environment names r nowhere directly: it is found through k's link. Were r made generic,
  // each use of h could give it another type.
  const TypeScheme* s = build_type_scheme(P("arrow", {r}), env);
  EXPECT_EQ(s->gens, nullptr);
}

TEST(BuildTypeScheme, GeneralisedEntriesGiveTheSameAnswers) {
  TypeRun run;
  const Type* w = new_tvar();
  const Type* u = new_tvar();
  type_union(w, P("list", {u}));
  GeneralisedEntries index;
  TypeEnv env = tenv_extend(intern("x"), mono_scheme(w), nullptr);
  for (int n = 0; n < 50; ++n) {
    const Type* g = new_tvar();
    const TypeScheme* s = build_type_scheme(P("arrow", {g, u}), env, &index);
    const TypeScheme* plain = build_type_scheme(P("arrow", {g, u}), env);
    ASSERT_EQ(to_vector(s->gens), (std::vector<const Type*>{g}));
    ASSERT_EQ(to_vector(plain->gens), (std::vector<const Type*>{g}));
    // Each scheme is built against the very environment it extends, so its one free variable, u,
    // is already free further down through x. Passing over such an entry therefore cannot change
    // an answer.
    env = index.extend(intern("f" + std::to_string(n)), s, env);
  }
  // The skip goes past the 50 entries added through the index and stops at x, which was added by
  // tenv_extend and must still be searched.
  EXPECT_EQ(index.skip(env)->key, intern("x"));
}

TEST(ApplyTenv, NewestBindingAndUnbound) {
  TypeRun run;
  const Symbol* x = intern("x");
  TypeEnv env = tenv_extend(x, mono_scheme(run.types.string_type), tenv_extend(x, mono_scheme(run.types.int_type), nullptr));
  EXPECT_TRUE(apply_tenv(x, env)->is_pred(sym::string));
  // A lookup instantiates the scheme even when it has no generics, so the predicate comes back as
  // a copy, while a bare variable below is shared.
  EXPECT_NE(apply_tenv(x, env), run.types.string_type);
  const Type* v = new_tvar();
  EXPECT_EQ(apply_tenv(x, tenv_extend(x, mono_scheme(v), nullptr)), v);
  EXPECT_EQ(fatal_text([&] { apply_tenv(intern("nope"), env); }),
            "\napply-tenv: unbound variable \n***\nRuntime Error, halting: nope\n");
}

TEST(Unraw, OnlyOneArgumentRaw) {
  TypeRun run;
  const Type* s = run.types.string_type;
  EXPECT_EQ(unraw(P("raw", {s})), s);
  const Type* bare = P("raw");
  const Type* two = P("raw", {s, s});
  EXPECT_EQ(unraw(bare), bare);
  EXPECT_EQ(unraw(two), two);
  const Type* v = new_tvar();
  type_union(v, P("raw", {s}));
  // The link from v to the raw predicate is not followed, so a caller has to resolve before unraw
  // can strip anything.
  EXPECT_EQ(unraw(v), v);
}

TEST(NTvars, AscendingIds) {
  TypeRun run;
  EXPECT_EQ(n_tvars(0), nullptr);
  // The ids rise along the list, the opposite of instantiation, which numbers its generics from
  // the back. The predicate l just wraps the list for printing.
  TypeList l = n_tvars(3);
  EXPECT_EQ(type_repr(pred(intern("l"), l)), "l(t0, t1, t2)");
}

}  // namespace
}  // namespace ombrel
