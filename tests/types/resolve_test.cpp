/*
 * Checks apply_subst, which rebuilds a type with every variable replaced by its class
 * representative. Predicates normally come back as new copies, cycles made by type_union come back
 * as moo types with a new bound variable, and a representative that is already a moo is returned
 * as it is. Each case joins types first and resolves afterwards; the ids in the expected text
 * depend on how many variables the run has made by then.
 */
#include <gtest/gtest.h>

#include "core/entry.h"
#include "tests/types/type_fixture.h"
#include "types/resolve.h"
#include "types/type.h"

namespace ombrel {
namespace {

using test::P;
using test::TypeRun;

// Joining two variables puts b under a, so both resolve to the object a and no new variable is
// made.
TEST(ApplySubst, RepresentativeVariableIsItself) {
  TypeRun run;
  const Type* a = new_tvar();
  const Type* b = new_tvar();
  EXPECT_EQ(apply_subst(a), a);
  type_union(a, b);
  EXPECT_EQ(apply_subst(b), a);
}

// The copy has a clean record of its own, so joining it later does not touch the shared base type.
TEST(ApplySubst, PredicatesAreCopiedEveryTime) {
  TypeRun run;
  const Type* a = new_tvar();
  type_union(a, run.types.int_type);
  const Type* r = apply_subst(a);
  EXPECT_NE(r, run.types.int_type);
  EXPECT_TRUE(r->is_pred(sym::int_));
  EXPECT_EQ(r->args(), nullptr);
  EXPECT_EQ(r->parent, nullptr);
  EXPECT_NE(apply_subst(run.types.int_type), apply_subst(run.types.int_type));
}

// b reaches int through two links, b to a to int, and each argument is resolved separately.
TEST(ApplySubst, FollowsLinksInsideArguments) {
  TypeRun run;
  const Type* a = new_tvar();
  const Type* b = new_tvar();
  type_union(a, run.types.int_type);
  type_union(b, a);
  EXPECT_EQ(type_repr(apply_subst(P("arrow", {a, b}))), "int->int");
}

// The seven variables made first use up t0 to t6, which makes the cycle's own variable t7 and the
// first new one t8. The marks left on the class during the walk must be gone at the end, or the
// second call would reuse t8 instead of making t9.
TEST(ApplySubst, CycleBecomesMooWithOneNewVariable) {
  TypeRun run;
  for (int n = 0; n < 7; ++n) new_tvar();
  const Type* a = new_tvar();  // t7
  type_union(a, P("list", {a}));
  const Type* r = apply_subst(a);
  EXPECT_EQ(type_repr(r), "moo(t8, list(t8))");
  EXPECT_EQ(type_repr(apply_subst(a)), "moo(t9, list(t9))");
  EXPECT_EQ(mu_var_of(type_find(a)), nullptr);
  EXPECT_FALSE(type_find(a)->visiting);
}

// The new variable is shared only while its class is being walked. Once pair is finished the mark
// is dropped, so the two arguments of `two` get t2 and t3.
TEST(ApplySubst, LaterMeetingsOfOneCycleShareItsVariable) {
  TypeRun run;
  const Type* a = new_tvar();  // t0
  // a = pair(a, a): both meetings are one cycle variable.
  type_union(a, P("pair", {a, a}));
  EXPECT_EQ(type_repr(apply_subst(a)), "moo(t1, pair(t1, t1))");
  // Meeting the finished class again elsewhere rebuilds it with a new variable.
  EXPECT_EQ(type_repr(apply_subst(P("two", {a, a}))), "two(moo(t2, pair(t2, t2)), moo(t3, pair(t3, t3)))");
}

// The walk enters outer, then inner. Inside inner it meets b first, which makes t2, then a, which
// makes t3; so the outer moo binds the higher number.
TEST(ApplySubst, NestedCyclesNumberDepthFirst) {
  TypeRun run;
  const Type* a = new_tvar();  // t0
  const Type* b = new_tvar();  // t1
  type_union(b, P("inner", {b, a}));
  type_union(a, P("outer", {b}));
  EXPECT_EQ(type_repr(apply_subst(a)), "moo(t3, outer(moo(t2, inner(t2, t3))))");
}

// The arguments of a moo are not resolved: v is joined to int, yet m comes back as the same object
// with v still inside.
TEST(ApplySubst, MooRepresentativeComesBackShared) {
  TypeRun run;
  const Type* v = new_tvar();
  const Type* m = P("moo", {v, P("list", {v})});
  type_union(v, run.types.int_type);
  EXPECT_EQ(apply_subst(m), m);
  const Type* x = new_tvar();
  type_union(x, m);
  EXPECT_EQ(apply_subst(P("box", {x}))->args()->head, m);
}

// At the end of typing equal shapes come back as one copy, even from distinct classes; cycles still
// get a new variable at each resolution, numbered as without sharing, and the scope's end stops it.
TEST(ApplySubst, SharedResolutionGivesOneCopyPerShape) {
  // The classes of a and b hold separately built but equal shapes, so equal pointers can only come
  // from sharing by structure.
  TypeRun run;
  const Type* a = new_tvar();  // t0
  const Type* b = new_tvar();  // t1
  type_union(a, P("pair", {run.types.int_type, P("list", {run.types.int_type})}));
  type_union(b, P("pair", {P("int"), P("list", {P("int")})}));
  const Type* c = new_tvar();  // t2
  type_union(c, P("list", {c}));
  const Type* wide = P("f", {P("a"), P("b"), P("c"), P("d")});
  {
    SharedResolution shared;
    const Type* ra = apply_subst(a);
    EXPECT_EQ(type_repr(ra), "pair(int, list(int))");
    EXPECT_EQ(apply_subst(b), ra);
    EXPECT_EQ(apply_subst(P("box", {a}))->args()->head, ra);
    EXPECT_EQ(apply_subst(wide), apply_subst(P("f", {P("a"), P("b"), P("c"), P("d")})));
    EXPECT_EQ(type_repr(apply_subst(c)), "moo(t3, list(t3))");
    EXPECT_EQ(type_repr(apply_subst(P("two", {c, c}))), "two(moo(t4, list(t4)), moo(t5, list(t5)))");
    EXPECT_EQ(mu_var_of(type_find(c)), nullptr);
  }
  // Outside the scope the copies are separate again.
  EXPECT_NE(apply_subst(a), apply_subst(b));
}

// Each level adds the six characters of "list()" and the innermost int adds three.
TEST(ApplySubst, DeepTypesResolveOnTheBigStack) {
  EXPECT_EQ(on_big_stack([] {
    TypeRun run;
    const Type* t = run.types.int_type;
    for (int n = 0; n < 100000; ++n) t = P("list", {t});
    EXPECT_EQ(type_repr(apply_subst(t)).size(), 100000u * 6 + 3);
    return 0;
  }), 0);
}

}  // namespace
}  // namespace ombrel
