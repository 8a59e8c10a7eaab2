#include "types/resolve.h"

#include "core/depth_guard.h"

namespace ombrel {

namespace {

const Type* resolve(const Type* t) {
  DepthGuard guard;
  const Type* r = type_find(t);
  Trec& rec = r->trec;
  if (rec.visiting) {
    // A cycle back to a class still being resolved: one variable stands for it at every meeting.
    if (!rec.mu_var) rec.mu_var = new_tvar();
    return rec.mu_var;
  }
  if (r->is_tvar() || r->name == sym::moo) return r;
  rec.visiting = true;
  ListBuilder<const Type*> args;
  for (const Type* a : each(r->args)) args.push(resolve(a));
  const Type* copy = pred(r->name, args.finish());
  rec.visiting = false;
  if (!rec.mu_var) return copy;
  // The class is finished: its variable is bound here and not carried into later resolutions.
  const Type* v = rec.mu_var;
  rec.mu_var = nullptr;
  return pred(sym::moo, cons(v, cons(copy, TypeList{nullptr})));
}

}  // namespace

const Type* apply_subst(const Type* t) { return resolve(t); }

}  // namespace ombrel
