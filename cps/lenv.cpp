// Lexical addressing and sequences.
#include <vector>

#include "core/fatal.h"
#include "core/list.h"
#include "cps/cps.h"
#include "nodes/node.h"

namespace ombrel {

const Lenv* extend_lenv(List<const Symbol*> formals, const Lenv* env) { return formals ? lenv_rib(formals, env) : env; }

Maybe<std::int64_t> search_rib(const Symbol* name, std::int64_t i, List<const Symbol*> names) {
  for (; names; names = names->tail, ++i)
    if (names->head == name) return i;
  return {};
}

Address lexical_address(const Symbol* name, std::int64_t depth, const Lenv* env) {
  for (;; env = env->next) {
    switch (env->kind) {
      case LenvKind::Rib:
        if (Maybe<std::int64_t> i = search_rib(name, 0, env->names)) {
          // Only the rib right over the empty environment is the top-level tuple.
          if (env->next == lenv_empty()) return {AddressKind::Top, 0, *i, -1};
          return {AddressKind::Local, depth, *i, -1};
        }
        ++depth;
        break;
      case LenvKind::Reg:
        if (env->name == name) return {AddressKind::Reg, 0, 0, env->reg};
        break;
      case LenvKind::Fat:
        break;
      case LenvKind::Empty:
        error1("unbound variable", name);
    }
  }
}

// Built from the last expression to the first, in a loop: long sequences take no stack.
const Insn* c_sequence(Cps& cps, bool tail, NodeList nodes, const Lenv* env, const Cont* k) {
  if (!nodes) error("empty sequence?");
  const std::vector<Node*> v = to_vector(nodes);
  const RegList free = k_free(k);
  const Insn* rest = compile(cps, tail, v.back(), env, k);
  for (auto it = v.rbegin() + 1; it != v.rend(); ++it) rest = compile(cps, false, *it, env, cont_k(-1, free, rest));
  return rest;
}

}  // namespace ombrel
