// let and fix. A small call-free let whose names do not escape keeps its values in registers; every
// other binding form gets a heap environment tuple (env, push, one store per init, the body, pop).
#include <vector>

#include "analysis/var_info.h"
#include "core/fatal.h"
#include "core/list.h"
#include "cps/cps.h"
#include "nodes/node.h"

namespace ombrel {

namespace {

// Stops at the first escaping name: the names after it are not looked up.
bool register_let_p(Cps& cps, const Node* node) {
  if (!node->has_flag(nflag_leaf)) return false;
  std::int64_t n = 0;
  for (List<const Symbol*> l = node->t->names; l; l = l->tail)
    if (++n >= 5) return false;
  for (const Symbol* name : each(node->t->names))
    if (vars_get_var(cps.context, name)->flags & (std::int64_t{1} << vflag_escapes)) return false;
  return true;
}

// Each init into a register of its own, lowest first, seeing the names before it; the body keeps k's
// target and instruction while every bound register stays live.
const Insn* register_let(Cps& cps, bool tail, const Node* node, const Lenv* env, const Cont* k) {
  const RegList free = k_free(k);
  const std::vector<const Symbol*> names = to_vector(node->t->names);
  const std::size_t n = names.size();
  std::vector<Node*> inits;
  NodeList subs = node->subs;
  for (std::size_t j = 0; j < n; ++j, subs = subs->tail) inits.push_back(car(subs));
  Node* body = car(subs);

  std::vector<RegList> live(n);
  std::vector<std::int64_t> regs(n);
  std::vector<const Lenv*> envs{env};
  RegList taken = nullptr;  // newest first
  for (std::size_t j = 0; j < n; ++j) {
    ListBuilder<std::int64_t> b;
    for (std::int64_t r : each(taken)) b.push(r);
    live[j] = b.finish(free);
    regs[j] = cps.context.registers.allocate(live[j]);
    taken = cons(regs[j], taken);
    envs.push_back(lenv_reg(names[j], regs[j], envs.back()));
  }
  const Insn* code = compile(cps, tail, body, envs[n], add_free_regs(k, taken));
  for (std::size_t j = n; j-- > 0;) code = compile(cps, false, inits[j], envs[j], cont_k(regs[j], live[j], code));
  return code;
}

}  // namespace

const Cont* add_free_regs(const Cont* k, RegList regs) {
  if (k->kind != ContKind::K) error("add-free-regs");
  ListBuilder<std::int64_t> b;
  for (std::int64_t r : each(k->free)) b.push(r);
  return cont_k(k->target, b.finish(regs), k->insn);
}

const Cont* deliver_to_target(std::int64_t r, const Cont* k) {
  const std::int64_t target = k_target(k);
  if (target == -1 || target == r) return k;
  return cont_k(-1, cons(r, k_free(k)), insn_move(r, -1, k));
}

const Insn* c_let_star(Cps& cps, bool tail, List<const Symbol*> names, NodeList inits, const Lenv* env,
                       const Cont* k) {
  // `inits` ends with the body.
  ListBuilder<Node*> init_list;
  Node* body = car(inits);
  for (NodeList s = inits->tail; s; s = s->tail) {
    init_list.push(body);
    body = s->head;
  }
  const NodeList values = init_list.finish();
  const std::int64_t n = static_cast<std::int64_t>(length(names));
  const RegList free = k_free(k);
  const Lenv* inner = extend_lenv(names, env);

  const Cont* body_k = cps.cont(free, [&](std::int64_t r) { return insn_pop(r, k); });
  const Insn* body_code = compile(cps, tail, body, inner, body_k);
  // The environment tuple is a heap object.
  mark_allocates(cps);
  const Cont* ke = cps.cont(free, [&](std::int64_t t) {
    const Insn* stores =
        compile_store_args(cps, 0, 1, values, t, cons(t, free), inner, cont_k(-1, free, body_code));
    return insn_push(t, cont_k(-1, free, stores));
  });
  return insn_env(n, ke);
}

const Insn* c_let(Cps& cps, bool tail, Node* node, const Lenv* env, const Cont* k) {
  if (register_let_p(cps, node)) return register_let(cps, tail, node, env, k);
  return c_let_star(cps, tail, node->t->names, node->subs, env, k);
}

const Insn* c_fix(Cps& cps, bool tail, Node* node, const Lenv* env, const Cont* k) {
  return c_let_star(cps, tail, node->t->names, node->subs, env, k);
}

}  // namespace ombrel
