// Short builders of instruction trees for the emitter's tests: continuations, registers lists, types
// and the primitive instructions, as the CPS conversion would leave them.
#pragma once
#include <initializer_list>
#include <string_view>
#include <vector>

#include "core/library.h"
#include "core/run.h"
#include "core/sexp.h"
#include "cps/insn.h"
#include "nodes/node.h"
#include "tests/support/lists.h"
#include "types/type.h"

namespace ombrel::testing {

using test::regs;

// cont:k {target, free, next}.
inline const Cont* K(std::int64_t target, const Insn* next, std::initializer_list<std::int64_t> free = {}) {
  return cont_k(target, regs(free), next);
}

inline const Type* P(std::string_view name, std::vector<const Type*> args = {}) {
  return pred(intern(name), list_from(args));
}
// (arrow result args...).
inline const Type* arrow(std::vector<const Type*> result_then_args) { return P("arrow", result_then_args); }

inline const Sexp* Ssym(std::string_view name) { return sexp_symbol(intern(name)); }
inline const Sexp* Slist(std::initializer_list<const Sexp*> items) {
  ListBuilder<const Sexp*> b;
  for (const Sexp* s : items) b.push(s);
  return sexp_list(b.finish());
}

inline const Insn* primop(std::string_view name, const Sexp* params, const Type* type,
                          std::initializer_list<std::int64_t> rs, const Cont* k) {
  return insn_primop(intern(name), params, type, regs(rs), k);
}

// The params of %record-get and %record-set: (label (signature ...)).
inline const Sexp* record_params(std::string_view label, std::initializer_list<std::string_view> signature) {
  ListBuilder<const Sexp*> b;
  for (std::string_view l : signature) b.push(Ssym(l));
  return Slist({Ssym(label), sexp_list(b.finish())});
}

}  // namespace ombrel::testing
