/*
 * Checks the type objects under the checker: variables numbered by a counter, predicates, the
 * per-run base types, and the union-find links kept in each type's record. type_union links one
 * root under another, and type_find follows parent links to the root and shortens the path. The
 * printed form shows those records, so joins change it. A TypeRun must be alive throughout, since
 * new_tvar() and type_globals() use the current run.
 */
#include <gtest/gtest.h>

#include "core/print.h"
#include "tests/types/type_fixture.h"
#include "types/type.h"

namespace ombrel {
namespace {

using test::P;
using test::types_of;
using test::TypeRun;

// Even rounds pass the run's counter and odd rounds leave it out; both draw from the same
// sequence. A separate counter starting at 40 leaves that sequence alone, so the next id is 10.
TEST(Tvar, IdsCountFromZeroOverTheRun) {
  TypeRun run;
  Counter other{40};
  for (std::int64_t n = 0; n < 10; ++n) {
    const Type* v = n % 2 ? new_tvar() : new_tvar(run.tvars);
    EXPECT_TRUE(v->is_tvar());
    EXPECT_EQ(v->id, n);
  }
  EXPECT_EQ(new_tvar(other)->id, 40);
  EXPECT_EQ(new_tvar()->id, 10);
  // A fresh run starts again at 0.
  TypeRun second;
  EXPECT_EQ(new_tvar()->id, 0);
}

// Equal arguments do not make equal objects: predicates are not shared, which lets each one be
// joined separately.
TEST(Pred, FreshObjectsWithFreshRecords) {
  TypeRun run;
  const Type* a = P("list", {run.types.int_type});
  const Type* b = P("list", {run.types.int_type});
  EXPECT_NE(a, b);
  EXPECT_TRUE(a->is_pred(sym::list));
  EXPECT_EQ(a->args()->head, run.types.int_type);
  // This is a copy of the record, so the link made below shows only when the record is read again.
  const Trec r = type_to_trec(a);
  EXPECT_EQ(r.mu_var, nullptr);
  EXPECT_EQ(r.parent, nullptr);
  EXPECT_FALSE(r.visiting);
  type_union(b, a);
  EXPECT_EQ(type_to_trec(a).parent, b);
}

// The argument order is label, field, rest of the row; code that walks rows relies on these
// positions.
TEST(Pred, RlabelIsThePredicate) {
  TypeRun run;
  const Type* l = P("a");
  const Type* f = P("pre", {run.types.int_type});
  const Type* r = P("rdefault", {P("abs")});
  const Type* t = rlabel(l, f, r);
  EXPECT_TRUE(t->is_pred(sym::rlabel));
  EXPECT_EQ(to_vector(t->args()), (std::vector<const Type*>{l, f, r}));
  EXPECT_EQ(type_repr(t), type_repr(pred(sym::rlabel, types_of({l, f, r}))));
}

// The table has fewer entries than there are base types: bool and the placeholder are left out,
// and so looking up bool finds nothing.
TEST(BaseTypes, MadeOnceInOrderWithTheirTable) {
  TypeRun run;
  TypeGlobals& g = type_globals();
  EXPECT_EQ(&g, &run.types);
  const Type* base[] = {g.int_type, g.char_type, g.string_type, g.undefined_type, g.bool_type, g.symbol_type,
                        g.placeholder_type};
  const char* names[] = {"int", "char", "string", "undefined", "bool", "symbol", "?"};
  for (int n = 0; n < 7; ++n) {
    EXPECT_TRUE(base[n]->is_pred(intern(names[n])));
    EXPECT_EQ(base[n]->args(), nullptr);
  }
  // No variable ids are used up by start-up.
  EXPECT_EQ(run.tvars.get(), 0);
  // The table is walked as a list to fix its order as well as its contents.
  std::vector<const Symbol*> keys;
  for (const auto& e : each(g.base_type_table)) {
    keys.push_back(e.key);
    EXPECT_EQ(type_repr(e.value), e.key->name);
  }
  EXPECT_EQ(keys, (std::vector<const Symbol*>{sym::int_, sym::char_, sym::string, sym::undefined, sym::symbol}));
  EXPECT_EQ(*alist_lookup(g.base_type_table, sym::int_), g.int_type);
  EXPECT_EQ(*alist_lookup(g.base_type_table, sym::symbol), g.symbol_type);
  EXPECT_FALSE(alist_lookup(g.base_type_table, sym::bool_));
}

// The inner run's end must put the outer globals back, or later calls would use types of a run
// that is gone.
TEST(BaseTypes, NestedRunsRestoreTheOuter) {
  TypeRun outer;
  {
    TypeRun inner;
    EXPECT_EQ(&type_globals(), &inner.types);
  }
  EXPECT_EQ(&type_globals(), &outer.types);
}

TEST(TypeFind, UnjoinedTypeIsItsOwnRoot) {
  TypeRun run;
  const Type* v = new_tvar();
  EXPECT_EQ(type_find(v), v);
  EXPECT_EQ(v->parent, nullptr);
  EXPECT_EQ(type_find(run.types.int_type), run.types.int_type);
}

// The chain is checked before the lookup because type_find itself rewrites it: afterwards x points
// straight at z, and the root keeps a null parent.
TEST(TypeFind, RelinksThePathToTheRoot) {
  TypeRun run;
  const Type* x = new_tvar();
  const Type* y = new_tvar();
  const Type* z = new_tvar();
  type_union(y, x);  // x under y
  type_union(z, y);  // y under z: the chain x -> y -> z
  ASSERT_EQ(x->parent, y);
  EXPECT_EQ(type_find(x), z);
  EXPECT_EQ(x->parent, z);
  EXPECT_EQ(y->parent, z);
  EXPECT_EQ(z->parent, nullptr);
}

// The links are written directly to get one chain of a million types. Following it must not use a
// stack frame per link, and each type on the path must end up pointing at the last one.
TEST(TypeFind, LongChains) {
  TypeRun run;
  std::vector<const Type*> vs;
  for (int n = 0; n < 1000000; ++n) vs.push_back(new_tvar());
  for (std::size_t n = 0; n + 1 < vs.size(); ++n) vs[n]->parent = vs[n + 1];
  EXPECT_EQ(type_find(vs[0]), vs.back());
  // ASSERT stops at the first wrong link instead of reporting up to a million of them.
  for (std::size_t n = 0; n + 1 < vs.size(); ++n) ASSERT_EQ(vs[n]->parent, vs.back());
}

// A predicate carries the structure of its class, so it has to stay the root whichever side it is
// given on. The list also contains x itself, and the join makes that cycle without complaint.
TEST(TypeUnion, VariableGoesUnderPredicateEitherWay) {
  TypeRun run;
  const Type* x = new_tvar();
  const Type* p = P("list", {x});
  type_union(x, p);
  EXPECT_EQ(type_find(x), p);
  EXPECT_EQ(p->parent, nullptr);

  const Type* y = new_tvar();
  const Type* q = P("vector", {y});
  type_union(q, y);
  EXPECT_EQ(type_find(y), q);
  EXPECT_EQ(q->parent, nullptr);
}

// With two variables or two predicates the first argument's root wins. Names and arguments are not
// compared here: a and b are joined although they differ.
TEST(TypeUnion, OtherwiseBsRootGoesUnderAs) {
  TypeRun run;
  const Type* x = new_tvar();
  const Type* y = new_tvar();
  type_union(x, y);
  EXPECT_EQ(type_find(y), x);
  EXPECT_EQ(x->parent, nullptr);

  const Type* p = P("a");
  const Type* q = P("b");
  type_union(p, q);
  EXPECT_EQ(type_find(q), p);
  EXPECT_EQ(p->parent, nullptr);
}

// Linking d itself rather than its root c would leave c outside the joined class.
TEST(TypeUnion, JoinsRootsNotTheTypesGiven) {
  TypeRun run;
  const Type* a = new_tvar();
  const Type* b = new_tvar();
  const Type* c = new_tvar();
  const Type* d = new_tvar();
  type_union(a, b);  // b under a
  type_union(c, d);  // d under c
  type_union(b, d);  // c (d's root) under a (b's root)
  EXPECT_EQ(c->parent, a);
  for (const Type* t : {a, b, c, d}) EXPECT_EQ(type_find(t), a);

  // A predicate root wins over a variable root, whatever the order.
  const Type* p = P("int2");
  // e is already under p, so joining d with e compares the roots a and p. The variable a goes
  // under p and takes b, c and d with it.
  const Type* e = new_tvar();
  type_union(e, p);
  type_union(d, e);
  EXPECT_EQ(type_find(a), p);
  EXPECT_EQ(a->parent, p);
}

// Joining a class with itself must not link the root to itself or below its own member, since
// type_find would then never reach a null parent.
TEST(TypeUnion, OneClassIsLeftAlone) {
  TypeRun run;
  const Type* x = new_tvar();
  const Type* y = new_tvar();
  type_union(x, y);
  type_union(y, x);
  type_union(x, x);
  EXPECT_EQ(x->parent, nullptr);
  EXPECT_EQ(y->parent, x);
  EXPECT_EQ(type_find(y), x);
}

TEST(TypeScheme, HoldsItsFields) {
  TypeRun run;
  const Type* v = new_tvar();
  const Type* t = P("arrow", {v, v});
  const TypeScheme* s = type_scheme(types_of({v}), t);
  EXPECT_EQ(s->type, t);
  EXPECT_EQ(s->gens->head, v);
  EXPECT_EQ(s->gens->tail, nullptr);
}

// The inner {u2 ...} is the record: cycle variable, parent, visiting flag. An empty link prints as
// <u1> and a set one as {u0 ...} around the linked type.
TEST(PrintedForm, AsTheRuntimeShowsTypes) {
  TypeRun run;
  const Type* v = new_tvar();
  EXPECT_EQ(to_printed_string(v), "{u0 0 {u2 <u1> <u1> #f}}");
  EXPECT_EQ(to_printed_string(run.types.int_type), "{u1 int () {u2 <u1> <u1> #f}}");
  const Type* l = P("list", {v});
  EXPECT_EQ(to_printed_string(l), "{u1 list ({u0 0 {u2 <u1> <u1> #f}}) {u2 <u1> <u1> #f}}");
  type_union(v, run.types.int_type);
  set_mu_var(v, new_tvar());
  v->visiting = true;
  EXPECT_EQ(to_printed_string(v),
            "{u0 0 {u2 {u0 {u0 1 {u2 <u1> <u1> #f}}} {u0 {u1 int () {u2 <u1> <u1> #f}}} #t}}");
  EXPECT_EQ(printed(v).status, 1);
}

// Printing goes from v to its parent list(v), then to the argument v again, without end. The run
// stops with a fatal error that can be caught here.
TEST(PrintedForm, TypeThatLeadsBackToItselfEndsTheRun) {
  TypeRun run;
  const Type* v = new_tvar();
  type_union(v, P("list", {v}));  // no occurs check: v's class holds list(v)
  try {
    (void)printed(v);
    FAIL() << "printed a cyclic type";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "nesting too deep");
  }
}

}  // namespace
}  // namespace ombrel
