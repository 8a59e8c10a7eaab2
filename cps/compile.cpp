// The dispatcher and the core node cases: literals, conditionals, functions, variables, C expressions
// and calls. Every case builds back to front: the continuation exists before the code that feeds it.
#include <string_view>

#include "analysis/var_info.h"
#include "core/depth_guard.h"
#include "core/fatal.h"
#include "core/lists.h"
#include "cps/cps.h"
#include "cps/primapp.h"
#include "nodes/node.h"
#include "nodes/node_report.h"
#include "types/type.h"

namespace ombrel {

namespace {

constexpr std::string_view kImpossible =
    "Why, sometimes I've believed as many as six impossible things before breakfast.";

bool has_var_flag(Context& context, const Symbol* name, int bit) {
  return (vars_get_var(context, name)->flags & (std::int64_t{1} << bit)) != 0;
}

// An assigned name may hold another function by the time of a call: such a call goes through the closure
// it holds then, never straight to the label of the function it was bound to.
bool assigned(const Context& context, const Symbol* name) {
  const VarInfo* v = context.var_info ? context.var_info->find(name) : nullptr;
  return v && v->sets > 0;
}

const Insn* c_literal(Cps& cps, Node* node, const Cont* k) {
  const Literal* v = node->t->literal;
  switch (v->kind) {
    case LiteralKind::Symbol:
      return insn_litcon(get_symbol_index(cps, v->sym), sym::symbol, k);
    case LiteralKind::String:
      return insn_litcon(get_literal_index(cps, v, node->id), sym::string, k);
    case LiteralKind::Vector:
      scan_literals(cps, v->items);
      return insn_litcon(get_literal_index(cps, v, node->id), sym::vector, k);
    case LiteralKind::Constructor:
      if (v->sym == sym::bool_) return insn_lit(v, k);
      scan_literals(cps, v->items);
      return insn_litcon(get_literal_index(cps, v, node->id), sym::constructor, k);
    case LiteralKind::Int:
    case LiteralKind::Char:
    case LiteralKind::Undefined:
      return insn_lit(v, k);
  }
  error(kImpossible);
}

// A C expression whose signature is a function type can be the branch condition itself; a constant C
// expression goes through a register like any other test.
bool c_test_p(const Node* test) {
  if (!test->is(NodeKind::Cexp)) return false;
  const Type* sig = test->t->sig;
  return sig->is_pred(sym::arrow) && sig->args();
}

const Insn* c_conditional(Cps& cps, bool tail, Node* node, const Lenv* env, const Cont* k) {
  const std::int64_t target = k_target(k);
  const RegList free = k_free(k);
  NodeList subs = node->subs;
  if (length(subs) != 3) error1("c-conditional", node);
  Node* test = subs->head;
  Node* then = subs->tail->head;
  Node* else_ = subs->tail->tail->head;
  auto join = [&]() { return cps.cont(free, [&](std::int64_t x) { return insn_jmp(x, target); }); };
  auto branches = [&](auto make_test) {
    const Insn* then_code = compile(cps, tail, then, env, join());
    const Insn* else_code = compile(cps, tail, else_, env, join());
    return make_test(then_code, else_code);
  };
  if (c_test_p(test)) {
    const Type* sig = test->t->sig;
    std::string_view template_ = test->t->template_;
    return collect_primargs(cps, test->subs, env, k, [&](RegList regs) {
      return branches([&](const Insn* t, const Insn* e) { return insn_testcexp(regs, sig, template_, t, e, k); });
    });
  }
  const Cont* kt = cps.cont(free, [&](std::int64_t r) {
    return branches([&](const Insn* t, const Insn* e) { return insn_test(r, t, e, k); });
  });
  return compile(cps, false, test, env, kt);
}

const Insn* c_function(Cps& cps, Node* node, const Lenv* env, const Cont* k) {
  const Symbol* name = node->t->name;
  List<const Symbol*> formals = node->t->names;
  // The closure is the enclosing function's allocation.
  mark_allocates(cps);
  const Lenv* body_env = extend_lenv(formals, env);
  cps.functions = cons(CurrentFunction{name, formals, body_env}, cps.functions);
  const Cont* body_k = cps.cont(nullptr, gen_return);
  const Insn* body = compile(cps, true, car(node->subs), body_env, body_k);
  const Insn* result = insn_close(name, body, k);
  if (!cps.functions) error("pop");
  cps.functions = cps.functions->tail;
  return result;
}

const Insn* c_varref(Node* node, const Lenv* env, const Cont* k) {
  const Address a = lexical_address(node->t->name, 0, env);
  switch (a.kind) {
    case AddressKind::Local:
      return insn_ref(a.depth, a.index, k);
    case AddressKind::Top:
      return insn_ref(-1, a.index, k);
    case AddressKind::Reg:
      return insn_move(a.reg, -1, k);
  }
  error(kImpossible);
}

const Insn* c_varset(Cps& cps, Node* node, const Lenv* env, const Cont* k) {
  const Address a = lexical_address(node->t->name, 0, env);
  const Cont* value_k = cps.cont(k_free(k), [&](std::int64_t r) {
    switch (a.kind) {
      case AddressKind::Local:
        return insn_set(a.depth, a.index, r, deliver_to_target(r, k));
      case AddressKind::Top:
        return insn_set(-1, a.index, r, deliver_to_target(r, k));
      case AddressKind::Reg:
        return insn_move(a.reg, r, k);
    }
    error(kImpossible);
  });
  return compile(cps, false, car(node->subs), env, value_k);
}

const Insn* c_cexp(Cps& cps, Node* node, const Lenv* env, const Cont* k) {
  const Type* sig = node->t->sig;
  const Type* type = node->type;
  std::string_view template_ = node->t->template_;
  return collect_primargs(cps, node->subs, env, k,
                          [&](RegList regs) { return insn_cexp(sig, type, template_, regs, k); });
}

// A self tail call overwrites the argument tuple of the function it restarts, so it is kept only where
// that tuple is the callee's own and no one can still read the old arguments: the callee is the current
// function (from a nested function the tuple is an enclosing activation's, which may resume); none of
// its formals escapes (a closure may have captured the tuple); and for a callee of the top-level rib,
// whose trcall writes the current tuple, no heap rib lies between the call and the callee's body.
bool self_tail_call_kept(Cps& cps, const Symbol* callee, const Address& a, const Lenv* env) {
  const CurrentFunction& current = car(cps.functions);
  if (callee != current.name) return false;
  for (const Symbol* formal : each(current.formals))
    if (has_var_flag(cps.context, formal, vflag_escapes)) return false;
  if (a.kind == AddressKind::Top)
    for (const Lenv* e = env; e && e != current.env; e = e->next)
      if (e->kind == LenvKind::Rib) return false;
  return true;
}

const Insn* c_call(Cps& cps, bool tail, Node* node, const Lenv* env, const Cont* k) {
  if (!node->subs) error("c-call: no function?");
  Node* op = node->subs->head;
  NodeList args = node->subs->tail;
  const bool self_tail = tail && op->is(NodeKind::Varref) && node->has_flag(nflag_recursive_call) &&
                         !has_var_flag(cps.context, car(cps.functions).name, vflag_escapes) &&
                         !assigned(cps.context, op->t->name);
  if (self_tail) {
    const Symbol* name = varref_to_name(op->t);
    const Address a = lexical_address(name, 0, env);
    if (a.kind == AddressKind::Reg) error("c-call function in register?");
    if (self_tail_call_kept(cps, name, a, env))
      return c_trcall(cps, a.kind == AddressKind::Local ? a.depth : -1, name, args, env, k);
  }
  const CallGenerator gen = tail ? gen_tail : gen_invoke;
  Maybe<const Symbol*> callee;
  if (op->is(NodeKind::Varref) && has_var_flag(cps.context, op->t->name, vflag_function) &&
      !assigned(cps.context, op->t->name))
    callee = op->t->name;
  auto make_call = [&](std::int64_t a) {
    const RegList free = a >= 0 ? cons(a, k_free(k)) : k_free(k);
    const Cont* op_k = cps.cont(free, [&](std::int64_t f) { return gen(cps, callee, f, a, k); });
    return compile(cps, false, op, env, op_k);
  };
  if (!args) return make_call(-1);
  const Cont* ke = cps.cont(k_free(k), make_call);
  // The argument tuple is a heap object.
  mark_allocates(cps);
  const Cont* kt = cps.cont(k_free(ke), [&](std::int64_t t) {
    return compile_store_args(cps, 0, 1, args, t, cons(t, k_free(ke)), env, ke);
  });
  return insn_env(static_cast<std::int64_t>(length(args)), kt);
}

}  // namespace

const Insn* compile(Cps& cps, bool tail, Node* node, const Lenv* env, const Cont* k) {
  DepthGuard guard;
  // A node in tail position returns its value, whatever its caller meant to do next.
  if (tail) k = cps.cont(k_free(k), gen_return);
  switch (node->kind()) {
    case NodeKind::Literal:
      return c_literal(cps, node, k);
    case NodeKind::Sequence:
      return c_sequence(cps, tail, node->subs, env, k);
    case NodeKind::Conditional:
      return c_conditional(cps, tail, node, env, k);
    case NodeKind::Function:
      return c_function(cps, node, env, k);
    case NodeKind::Varref:
      return c_varref(node, env, k);
    case NodeKind::Varset:
      return c_varset(cps, node, env, k);
    case NodeKind::Cexp:
      return c_cexp(cps, node, env, k);
    case NodeKind::Call:
      return c_call(cps, tail, node, env, k);
    case NodeKind::Primapp:
      return c_primapp(cps, tail, node, env, k);
    case NodeKind::Nvcase:
      return c_nvcase(cps, tail, node, env, k);
    case NodeKind::Let:
      return c_let(cps, tail, node, env, k);
    case NodeKind::Fix:
      return c_fix(cps, tail, node, env, k);
    default:
      break;
  }
  error(kImpossible);
}

const Insn* cps_convert(Console& console, Context& context, Node* root) {
  Cps cps(console, context);
  const Cont* k = cps.cont(nullptr, gen_return);
  return compile(cps, true, root, lenv_empty(), k);
}

}  // namespace ombrel
