// The other half of the conversion (lexical addressing, generators, argument collection and stores,
// sequences, match failure, record labels, the literal pool), as these tests need it until it is built,
// each following its contract exactly. Bindings and variant cases are not here: trees in these tests
// have none. Remove this file when the real half lands.
#include <algorithm>
#include <vector>

#include "analysis/var_info.h"
#include "core/fatal.h"
#include "core/lists.h"
#include "cps/cps.h"
#include "nodes/node.h"

namespace ombrel {

// Counts up from the caller's i and stops at the first match, so a name repeated in a rib resolves
// to its earliest position. Gives an empty Maybe when the name is absent.
Maybe<std::int64_t> search_rib(const Symbol* name, std::int64_t i, List<const Symbol*> names) {
  for (; names; names = names->tail, ++i)
    if (names->head == name) return i;
  return {};
}

// Walks outward from the innermost entry. Only ribs raise the depth; registers and fatbar markers
// are passed over without counting. With ribs (x) then (c a) above the top-level one, a is Local
// depth 1, index 1.
Address lexical_address(const Symbol* name, std::int64_t depth, const Lenv* env) {
  for (;; env = env->next) {
    switch (env->kind) {
      case LenvKind::Rib:
        if (Maybe<std::int64_t> i = search_rib(name, 0, env->names)) {
          // Only a rib directly over the empty environment is Top, and its depth is dropped. A
          // register or marker in between makes it Local.
          if (env->next->kind == LenvKind::Empty) return {AddressKind::Top, 0, *i, -1};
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

// Empty formals add no rib, so they must not count in depths here or in the pops of c_fail.
const Lenv* extend_lenv(List<const Symbol*> formals, const Lenv* env) { return formals ? lenv_rib(formals, env) : env; }

const Insn* gen_return(std::int64_t reg) { return insn_ret(reg); }

const Insn* gen_invoke(Cps& cps, Maybe<const Symbol*> callee, std::int64_t fn, std::int64_t args, const Cont* k) {
  mark_allocates(cps);
  return insn_invoke(callee, fn, args, k);
}

// A tail call does not come back, so k is dropped and, unlike gen_invoke, nothing is marked.
const Insn* gen_tail(Cps&, Maybe<const Symbol*> callee, std::int64_t fn, std::int64_t args, const Cont*) {
  return insn_tail(callee, fn, args);
}

namespace {

// nodes is in evaluation order, and order[j] is the source position of the j-th node evaluated.
// regs holds the registers filled so far, newest first.
const Insn* collect_star(Cps& cps, const std::vector<Node*>& nodes, std::size_t i, RegList regs,
                         const std::vector<std::int64_t>& order, const Lenv* env, const Cont* k,
                         const ArgsFinisher& ffun) {
  if (i == nodes.size()) {
    // Puts the registers back in source order. For sizes 1, 5, 3 the order is {1, 2, 0}; registers
    // 1, 2, 3 filled in that order come out as (3 1 2).
    std::vector<std::int64_t> in_eval = to_vector(reverse(regs));
    std::vector<std::int64_t> by_position(order.size());
    for (std::size_t j = 0; j < order.size(); ++j) by_position[order[j]] = in_eval[j];
    return ffun(list_from(by_position));
  }
  // Both k's live registers and those already holding arguments must be kept, or a later argument
  // could overwrite them. With k keeping (0) and regs (1), the list is (0 1).
  ListBuilder<std::int64_t> live;
  for (std::int64_t r : each(k_free(k))) live.push(r);
  // The callback builds the code for the remaining nodes before this one is compiled, so constants
  // of the last argument evaluated are numbered first.
  const Cont* ka = cps.cont(live.finish(regs), [&](std::int64_t t) {
    return collect_star(cps, nodes, i + 1, cons(t, regs), order, env, k, ffun);
  });
  return compile(cps, false, nodes[i], env, ka);
}

}  // namespace

const Insn* collect_primargs(Cps& cps, NodeList args, const Lenv* env, const Cont* k, const ArgsFinisher& ffun) {
  using Arg = Pair<Node*, std::int64_t>;
  ListBuilder<Arg> pairs;
  std::int64_t p = 0;
  for (Node* a : each(args)) pairs.push(Arg{a, p++});
  // Larger nodes are evaluated first. Ties follow the sort's own order, not the source: of two
  // equal arguments the second runs first.
  List<Arg> sorted = sort([](const Arg& a, const Arg& b) { return a.first->size > b.first->size; }, pairs.finish());
  std::vector<Node*> nodes;
  std::vector<std::int64_t> order;
  for (const Arg& a : each(sorted)) {
    nodes.push_back(a.first);
    order.push_back(a.second);
  }
  return collect_star(cps, nodes, 0, nullptr, order, env, k, ffun);
}

const Insn* c_primargs(Cps& cps, NodeList args, const Symbol* name, const Sexp* params, const Type* type,
                       const Lenv* env, const Cont* k) {
  return collect_primargs(cps, args, env, k, [&](RegList regs) { return insn_primop(name, params, type, regs, k); });
}

// k is never continued to; it only supplies registers to keep live while the arguments are
// collected.
const Insn* c_trcall(Cps& cps, std::int64_t depth, const Symbol* name, NodeList args, const Lenv* env,
                     const Cont* k) {
  return collect_primargs(cps, args, env, k, [&](RegList regs) { return insn_trcall(depth, name, regs); });
}

// Each value is stored before the next is computed, so one register can serve them all. free
// should include tuple, which every store still needs. args must not be empty, since car fails on
// an empty list.
const Insn* compile_store_args(Cps& cps, std::int64_t i, std::int64_t offset, NodeList args, std::int64_t tuple,
                               RegList free, const Lenv* env, const Cont* k) {
  Node* a = car(args);
  const Cont* ka = cps.cont(free, [&](std::int64_t r) {
    const Cont* next =
        args->tail ? cont_k(-1, free, compile_store_args(cps, i + 1, offset, args->tail, tuple, free, env, k)) : k;
    return insn_stor(offset, r, tuple, i, next);
  });
  return compile(cps, false, a, env, ka);
}

const Insn* c_sequence(Cps& cps, bool tail, NodeList nodes, const Lenv* env, const Cont* k) {
  if (!nodes) error("empty sequence?");
  std::vector<Node*> v = to_vector(nodes);
  const Insn* r = compile(cps, tail, v.back(), env, k);
  // Built from last to first because each instruction needs its successor. Earlier values are
  // discarded through target -1, and those nodes are never in tail position.
  for (auto it = v.rbegin() + 1; it != v.rend(); ++it) r = compile(cps, false, *it, env, cont_k(-1, k_free(k), r));
  return r;
}

const Insn* c_let_star(Cps&, bool, List<const Symbol*>, NodeList, const Lenv*, const Cont*) { error("no bindings here"); }
const Insn* c_let(Cps&, bool, Node*, const Lenv*, const Cont*) { error("no bindings here"); }
const Insn* c_fix(Cps&, bool, Node*, const Lenv*, const Cont*) { error("no bindings here"); }
const Insn* c_nvcase(Cps&, bool, Node*, const Lenv*, const Cont*) { error("no cases here"); }

// Finds the innermost fatbar and counts the ribs left on the way; registers add nothing to npop.
const Insn* c_fail(Cps&, const Lenv* env) {
  std::int64_t npop = 0;
  for (; env->kind != LenvKind::Empty; env = env->next) {
    if (env->kind == LenvKind::Fat) return insn_fail(env->label, npop);
    if (env->kind == LenvKind::Rib) ++npop;
  }
  error("%fail without fatbar?");
}

void record_label_tag(Cps& cps, const Symbol* label) {
  for (const auto& e : each(cps.context.record_labels))
    if (e.first == label) return;
  // The code is the list's length before the insertion, so a, b, a, c get 0, 1 and 2, with the
  // repeat ignored.
  cps.context.record_labels = cons(Pair<const Symbol*, std::int64_t>{label, static_cast<std::int64_t>(length(cps.context.record_labels))},
                                   cps.context.record_labels);
}

// The pool is kept newest first.
std::int64_t add_literal(Cps& cps, const Literal* literal) {
  // Indexes count from the oldest entry, so adding at the head leaves earlier ones valid.
  const std::int64_t index = static_cast<std::int64_t>(length(cps.context.literal_pool));
  cps.context.literal_pool = cons(literal, cps.context.literal_pool);
  return index;
}

// Sharing goes by key, not content: equal strings under different keys get separate entries.
std::int64_t get_literal_index(Cps& cps, const Literal* literal, std::int64_t key) {
  auto less = [](std::int64_t a, std::int64_t b) { return a < b; };
  if (Maybe<std::int64_t> i = tree_member(cps.context.literal_index_map, less, key)) return *i;
  const std::int64_t i = add_literal(cps, literal);
  cps.context.literal_index_map = tree_insert(cps.context.literal_index_map, less, key, i);
  return i;
}

std::int64_t get_symbol_index(Cps& cps, const Symbol* symbol) {
  if (Maybe<std::int64_t> i = alist_lookup(cps.context.symbol_literals, symbol)) return *i;
  // The name string goes in immediately before its symbol, and the symbol's index is the one
  // returned and remembered.
  add_literal(cps, literal_string(symbol->name));
  const std::int64_t i = add_literal(cps, literal_symbol(symbol));
  cps.context.symbol_literals = alist_entry(symbol, i, cps.context.symbol_literals);
  return i;
}

// Enters the parts of constants depth first. Nested constructors and vectors get no entry of their
// own, symbols are shared, and each string met adds a new one.
void scan_literals(Cps& cps, List<const Literal*> literals) {
  for (const Literal* v : each(literals)) {
    switch (v->kind) {
      case LiteralKind::Symbol:
        get_symbol_index(cps, v->sym);
        break;
      case LiteralKind::String:
        add_literal(cps, v);
        break;
      case LiteralKind::Constructor:
      case LiteralKind::Vector:
        scan_literals(cps, v->items);
        break;
      default:
        break;
    }
  }
}

}  // namespace ombrel
