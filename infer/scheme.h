// Type schemes and the type environment: instantiation for every use, generalisation at recursive
// bindings, and the small helpers of the typing rules (variable lookup, `raw` stripping, fresh lists).
//
// Instantiation and the occurrence test `occurs_in_type` work on types as they are stored. The freeness
// test of generalisation looks through union-find links, so a variable that an environment type reaches
// only through a binding still counts as free there.
#pragma once
#include <cstdint>
#include <unordered_map>

#include "core/containers.h"
#include "types/type.h"

namespace ombrel {

// Name to scheme, newest binding first; entries are never changed.
using TypeEnv = Alist<const Symbol*, const TypeScheme*>;

inline TypeEnv tenv_extend(const Symbol* name, const TypeScheme* scheme, TypeEnv env) {
  return alist_entry(name, scheme, env);
}
inline const TypeScheme* mono_scheme(const Type* t) { return type_scheme(nullptr, t); }

// A copy of type with each generic variable replaced by a fresh one (made from the last generic to the
// first) and every predicate copied. A generic that is not a variable ends the run with
// "instantiate-type-scheme".
const Type* instantiate_type_scheme(TypeList gens, const Type* type);

// v is t itself or one of its arguments' (as stored, no links followed).
bool occurs_in_type(const Type* v, const Type* t);

// v is reached from an entry whose gens do not hold v, following union-find links (cycles guarded).
bool occurs_free_in_tenv(const Type* v, TypeEnv tenv);

// The entries that generalisation put in front of the environment it generalised against. Such an entry
// reaches no variable that the entries behind it do not reach, so the freeness test passes over it.
class GeneralisedEntries {
 public:
  // The environment with a new entry from name to scheme, which was built against env.
  TypeEnv extend(const Symbol* name, const TypeScheme* scheme, TypeEnv env);
  // The same for an entry made elsewhere: entry holds such a scheme, in front of env.
  void note(TypeEnv entry, TypeEnv env);
  // env itself, or the first entry behind it that generalisation did not make.
  TypeEnv skip(TypeEnv env) const;

 private:
  std::unordered_map<const void*, TypeEnv> behind_;
};

// Generalises type against tenv: resolves it, then makes generic every variable of the resolved type
// that is not free in tenv, the last met first. `generalised`, when given, names the entries of tenv
// that an earlier generalisation made, so they need not be walked. A pinned variable (pin_type) counts
// as free too.
const TypeScheme* build_type_scheme(const Type* type, TypeEnv tenv,
                                    const GeneralisedEntries* generalised = nullptr);

// A fresh instance of name's scheme; an unbound name ends the run with "apply-tenv: unbound variable".
const Type* apply_tenv(const Symbol* name, TypeEnv tenv);

// T for (raw T), the type itself otherwise (links not followed).
const Type* unraw(const Type* t);

// n new variables, ascending ids along the list.
TypeList n_tvars(std::int64_t n);

}  // namespace ombrel
