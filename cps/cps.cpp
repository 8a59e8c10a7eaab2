/*
 * Builds environment links that leave the outer chain unchanged, and the conversion's starting
 * state, whose function stack decides which function an allocation is charged to.
 */
#include "cps/cps.h"

#include "analysis/var_info.h"
#include "core/run.h"

namespace ombrel {

namespace {
Lenv* make_lenv(LenvKind kind, const Lenv* next) {
  Lenv* e = arena().make<Lenv>();
  e->kind = kind;
  e->next = next;
  return e;
}
}  // namespace

const Lenv* lenv_empty() {
  // One static node outside the arena; c_fail's walk ends on its Empty kind, not on a null link.
  static const Lenv empty{};
  return &empty;
}

const Lenv* lenv_rib(List<const Symbol*> names, const Lenv* next) {
  Lenv* e = make_lenv(LenvKind::Rib, next);
  e->names = names;
  return e;
}

const Lenv* lenv_reg(const Symbol* name, std::int64_t reg, const Lenv* next) {
  Lenv* e = make_lenv(LenvKind::Reg, next);
  e->name = name;
  e->reg = reg;
  return e;
}

const Lenv* lenv_fat(std::int64_t label, const Lenv* next) {
  Lenv* e = make_lenv(LenvKind::Fat, next);
  e->label = label;
  return e;
}

// The bottom entry gives top-level code a current function to mark.
Cps::Cps(Console& console_, Context& context_)
    : console(console_), context(context_), functions(cons(CurrentFunction{sym::top, nullptr, lenv_empty()}, List<CurrentFunction>{nullptr})) {}

// Order matters: c_function calls this before pushing its own entry, so the closure is charged to
// the enclosing function.
void mark_allocates(Cps& cps) { vars_set_flag_bang(cps.context, car(cps.functions).name, vflag_allocates); }

}  // namespace ombrel
