// The call generators, argument collection into registers and the stores that fill a fresh object.
// Both loops are iterative: the register of each argument is drawn first, in the order the arguments
// run, then the code is built from the last argument back to the first, as the continuations nest.
#include <vector>

#include "core/fatal.h"
#include "core/list.h"
#include "core/lists.h"
#include "cps/cps.h"
#include "nodes/node.h"

namespace ombrel {

const Insn* gen_return(std::int64_t reg) { return insn_ret(reg); }

const Insn* gen_invoke(Cps& cps, Maybe<const Symbol*> callee, std::int64_t fn, std::int64_t args, const Cont* k) {
  // The call frame is a heap object.
  mark_allocates(cps);
  return insn_invoke(callee, fn, args, k);
}

const Insn* gen_tail(Cps&, Maybe<const Symbol*> callee, std::int64_t fn, std::int64_t args, const Cont*) {
  return insn_tail(callee, fn, args);
}

const Insn* collect_primargs(Cps& cps, NodeList args, const Lenv* env, const Cont* k, const ArgsFinisher& ffun) {
  if (!args) return ffun(nullptr);
  using Arg = Pair<Node*, std::int64_t>;
  ListBuilder<Arg> pairs;
  std::int64_t position = 0;
  for (Node* a : each(args)) pairs.push(Arg{a, position++});
  // Biggest first; equal sizes keep the order the merge gives them.
  const std::vector<Arg> order =
      to_vector(sort([](const Arg& a, const Arg& b) { return a.first->size > b.first->size; }, pairs.finish()));
  const std::size_t n = order.size();

  // Each argument's register is the lowest one not live in k nor taken by the arguments before it.
  const RegList free = k_free(k);
  std::vector<RegList> live(n);
  std::vector<std::int64_t> target(n);
  RegList taken = nullptr;  // newest first
  for (std::size_t j = 0; j < n; ++j) {
    ListBuilder<std::int64_t> b;
    for (std::int64_t reg : each(free)) b.push(reg);
    live[j] = b.finish(taken);
    target[j] = cps.context.registers.allocate(live[j]);
    taken = cons(target[j], taken);
  }
  std::vector<std::int64_t> by_position(n);
  for (std::size_t j = 0; j < n; ++j) by_position[static_cast<std::size_t>(order[j].second)] = target[j];

  const Insn* code = ffun(list_from(by_position));
  for (std::size_t j = n; j-- > 0;) code = compile(cps, false, order[j].first, env, cont_k(target[j], live[j], code));
  return code;
}

const Insn* c_primargs(Cps& cps, NodeList args, const Symbol* name, const Sexp* params, const Type* type,
                       const Lenv* env, const Cont* k) {
  return collect_primargs(cps, args, env, k, [&](RegList regs) { return insn_primop(name, params, type, regs, k); });
}

const Insn* c_trcall(Cps& cps, std::int64_t depth, const Symbol* name, NodeList args, const Lenv* env,
                     const Cont* k) {
  return collect_primargs(cps, args, env, k, [&](RegList regs) { return insn_trcall(depth, name, regs); });
}

const Insn* compile_store_args(Cps& cps, std::int64_t i, std::int64_t offset, NodeList args, std::int64_t tuple,
                               RegList free, const Lenv* env, const Cont* k) {
  if (!args) error("car");
  const std::vector<Node*> v = to_vector(args);
  // The free list never grows, so every value goes through the same register.
  const std::int64_t r = cps.context.registers.allocate(free);
  const Cont* next = k;
  const Insn* code = nullptr;
  for (std::size_t j = v.size(); j-- > 0;) {
    const Insn* store = insn_stor(offset, r, tuple, i + static_cast<std::int64_t>(j), next);
    code = compile(cps, false, v[j], env, cont_k(r, free, store));
    next = cont_k(-1, free, code);
  }
  return code;
}

}  // namespace ombrel
