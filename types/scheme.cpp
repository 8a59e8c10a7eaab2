/*
 * Copies a type with new variables in place of its generic ones, by first pairing each generic's
 * id with a new variable and then walking the type.
 */
#include "types/scheme.h"

#include <vector>

#include "core/depth_guard.h"
#include "core/fatal.h"

namespace ombrel {

namespace {

struct Instance {
  std::vector<std::pair<std::int64_t, const Type*>> fresh;

  const Type* copy(const Type* t) {
    DepthGuard guard;
    if (t->is_tvar()) {
      // Matched by the object's own id; union-find links are not followed here.
      for (const auto& [id, v] : fresh)
        if (id == t->id) return v;
      return t;
    }
    ListBuilder<const Type*> args;
    for (const Type* a : each(t->args)) args.push(copy(a));
    return pred(t->name, args.finish());
  }
};

}  // namespace

const Type* instantiate_type_scheme(TypeList gens, const Type* type) {
  Instance inst;
  std::vector<const Type*> g = to_vector(gens);
  // For gens (a b), b gets the lower new id.
  for (auto it = g.rbegin(); it != g.rend(); ++it) {
    if (!(*it)->is_tvar()) error("instantiate-type-scheme");
    inst.fresh.emplace_back((*it)->id, new_tvar());
  }
  return inst.copy(type);
}

TypeList n_tvars(std::int64_t n) {
  ListBuilder<const Type*> b;
  // Zero or a negative n gives the empty list.
  for (; n > 0; --n) b.push(new_tvar());
  return b.finish();
}

}  // namespace ombrel
