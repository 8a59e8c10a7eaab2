/*
 * Turns types into schemes and schemes back into types. build_type_scheme resolves a type and
 * lists the variables that the environment does not hold; instantiate_type_scheme, also reached by
 * name through apply_tenv, replaces the listed ones with fresh variables. Unification links types
 * in place, so freeness is decided on the representatives that type_find gives, while copying
 * walks the term as it stands. GeneralisedEntries shortens the freeness test by jumping over runs
 * of noted environment entries.
 */
#include "infer/scheme.h"

#include <unordered_set>
#include <vector>

#include "core/depth_guard.h"
#include "core/fatal.h"
#include "types/resolve.h"

namespace ombrel {

namespace {

using Table = Alist<std::int64_t, const Type*>;

// A variable missing from the table is returned as the same object, so later unification of it
// still reaches every user. With 7 mapped to t12, (arrow t7 t3) becomes (arrow t12 t3).
const Type* copy_instance(const Type* t, Table table) {
  DepthGuard guard;
  if (t->is_tvar()) {
    Maybe<const Type*> fresh = alist_lookup(table, t->id);
    return fresh ? *fresh : t;
  }
  ListBuilder<const Type*> args;
  for (const Type* a : each(t->args())) args.push(copy_instance(a, table));
  return pred(t->name(), args.finish());
}

Table instantiation_table(TypeList gens) {
  // A right fold: the last generic gets its fresh variable first.
  std::vector<const Type*> g = to_vector(gens);
  Table table = nullptr;
  for (auto it = g.rbegin(); it != g.rend(); ++it) {
    if (!(*it)->is_tvar()) error("instantiate-type-scheme");
    table = alist_entry((*it)->id, new_tvar(), table);
  }
  return table;
}

// Every representative variable that t reaches through links, into `out`; `seen` holds the predicate
// representatives already walked, so shared and cyclic structure is walked once.
void reach(const Type* t, std::unordered_set<const Type*>& out, std::unordered_set<const Type*>& seen) {
  // An explicit stack keeps deep types from using up the call stack.
  std::vector<const Type*> stack{t};
  while (!stack.empty()) {
    const Type* r = type_find(stack.back());
    stack.pop_back();
    if (r->is_tvar()) {
      out.insert(r);
      continue;
    }
    if (!seen.insert(r).second) continue;
    for (const Type* a : each(r->args())) stack.push_back(a);
  }
}

// reach collects representatives, so v has to be replaced by its own before the lookup.
bool reaches(const Type* t, const Type* v) {
  std::unordered_set<const Type*> vars, seen;
  reach(t, vars, seen);
  return vars.count(type_find(v)) != 0;
}

// Compares pointers and follows no links, so v must be the very object the scheme lists.
bool in_gens(const Type* v, TypeList gens) {
  for (const Type* g : each(gens))
    if (g == v) return true;
  return false;
}

// The freeness test of one generalisation, answering per variable: the monomorphic entries' reach is
// gathered once, the rare entry with generics of its own is asked each time.
class FreeVars {
 public:
  FreeVars(TypeEnv tenv, const GeneralisedEntries* generalised) : tenv_(tenv), generalised_(generalised) {}

  bool free(const Type* v) {
    const Type* r = type_find(v);
    // A pinned variable, such as one in a vector literal's type, counts as free whatever the
    // environment holds.
    if (r->pinned) return true;
    // Gathering waits for the first variable that needs it, so a type without variables costs no
    // walk of the environment.
    if (!gathered_) gather();
    if (vars_.count(r)) return true;
    for (TypeEnv e : polymorphic_)
      if (!in_gens(v, e->value->gens) && reaches(e->value->type, v)) return true;
    return false;
  }

 private:
  void gather() {
    gathered_ = true;
    std::unordered_set<const Type*> seen;
    // The skip is needed at the start and after each step, because a run of noted entries can
    // begin at either place.
    for (TypeEnv e = skip(tenv_); e; e = skip(e->rest)) {
      if (e->value->gens) {
        polymorphic_.push_back(e);
      } else {
        reach(e->value->type, vars_, seen);
      }
    }
  }
  TypeEnv skip(TypeEnv e) const { return generalised_ && e ? generalised_->skip(e) : e; }

  TypeEnv tenv_;
  const GeneralisedEntries* generalised_;
  bool gathered_ = false;
  // A snapshot of representatives, valid only while no unification happens; each build_type_scheme
  // makes its own.
  std::unordered_set<const Type*> vars_;
  std::vector<TypeEnv> polymorphic_;
};

// Collects variables in the order they are first met. The generic set stops a repeated variable
// from being listed twice or tested again.
void find_generic_tvars(const Type* t, FreeVars& free, std::vector<const Type*>& order,
                        std::unordered_set<const Type*>& generic) {
  DepthGuard guard;
  if (t->is_tvar()) {
    // Inside a shared moo a variable may be bound: then it is no variable to generalise.
    if (type_find(t)->is_pred()) return;
    if (generic.count(t) || free.free(t)) return;
    generic.insert(t);
    order.push_back(t);
    return;
  }
  for (const Type* a : each(t->args())) find_generic_tvars(a, free, order, generic);
}

}  // namespace

const Type* instantiate_type_scheme(TypeList gens, const Type* type) {
  return copy_instance(type, instantiation_table(gens));
}

// Follows no links: a variable bound to a term that contains v answers false, so callers wanting
// the full answer must resolve t first.
bool occurs_in_type(const Type* v, const Type* t) {
  DepthGuard guard;
  if (v == t) return true;
  if (t->is_tvar()) return false;
  for (const Type* a : each(t->args()))
    if (occurs_in_type(v, a)) return true;
  return false;
}

// Walks every entry, without jumps and without regard to pinned variables, unlike FreeVars.
bool occurs_free_in_tenv(const Type* v, TypeEnv tenv) {
  for (const auto& e : each(tenv))
    if (!in_gens(v, e.value->gens) && reaches(e.value->type, v)) return true;
  return false;
}

TypeEnv GeneralisedEntries::extend(const Symbol* name, const TypeScheme* scheme, TypeEnv env) {
  TypeEnv e = tenv_extend(name, scheme, env);
  note(e, env);
  return e;
}

// The target is itself skipped, so a whole run is passed in one lookup: with e2 on e1 on a plain
// e0, both noted entries map to e0. An entry may be noted only if its free variables are pinned or
// also held further back, since the freeness test never looks at it.
void GeneralisedEntries::note(TypeEnv entry, TypeEnv env) { behind_[entry] = skip(env); }

TypeEnv GeneralisedEntries::skip(TypeEnv env) const {
  auto it = behind_.find(env);
  return it == behind_.end() ? env : it->second;
}

const TypeScheme* build_type_scheme(const Type* type, TypeEnv tenv, const GeneralisedEntries* generalised) {
  const Type* r = apply_subst(type);
  FreeVars free(tenv, generalised);
  std::vector<const Type*> order;
  std::unordered_set<const Type*> generic;
  find_generic_tvars(r, free, order, generic);
  // The generic set's list: the most recently added first.
  TypeList gens = nullptr;
  // For (arrow a b) the order is a, b and the list becomes (b a); the right fold in
  // instantiation_table then gives a its fresh variable first.
  for (const Type* v : order) gens = cons(v, gens);
  return type_scheme(gens, r);
}

const Type* apply_tenv(const Symbol* name, TypeEnv tenv) {
  Maybe<const TypeScheme*> s = alist_lookup(tenv, name);
  if (!s) error1("apply-tenv: unbound variable", name);
  return instantiate_type_scheme((*s)->gens, (*s)->type);
}

// Removes one outer raw with exactly one argument; deeper ones stay, and links are not followed.
const Type* unraw(const Type* t) {
  if (t->is_pred(sym::raw) && t->args() && !t->args()->tail) return t->args()->head;
  return t;
}

// A zero or negative n gives the empty list. There is no upper limit here, so callers bound n
// themselves.
TypeList n_tvars(std::int64_t n) {
  ListBuilder<const Type*> b;
  for (std::int64_t i = 0; i < n; ++i) b.push(new_tvar());
  return b.finish();
}

}  // namespace ombrel
