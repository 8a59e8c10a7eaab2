/*
 * Allocates continuations and instructions in the run's arena and hands them out as pointers to
 * const. The instruction builders share one path: make sets the kind and the continuation, the
 * builder fills in the operands of its alternative, and the node is not touched again. A builder
 * stores its operands as given and checks none of them, so a wrong register or a swapped argument
 * shows up only in the listing or the emitted code.
 */
#include "cps/insn.h"

#include "core/fatal.h"
#include "core/run.h"

namespace ombrel {

// Takes the target as it comes, including -1, which c_sequence passes for the expressions whose
// value is dropped. Use cont when a register still has to be drawn.
const Cont* cont_k(std::int64_t target, RegList free, const Insn* insn) {
  return arena().make<Cont>(ContKind::K, target, free, insn);
}

// A function-local static, not an arena object, so each call answers the same address.
const Cont* cont_nil() {
  static const Cont nil{ContKind::Nil, -1, nullptr, nullptr};
  return &nil;
}

// The generator has finished when this returns and is not kept, so a lambda passed here may
// capture locals by reference. With free (0 1 3) the target is 2.
const Cont* cont(Context& context, RegList free, const Generator& generator) {
  const std::int64_t target = context.registers.allocate(free);
  const Insn* next = generator(target);
  // The target is not added to free. A generator whose code draws more registers while the value
  // is still needed must add it itself, as alloc_and_store does with cons(r, free).
  return cont_k(target, free, next);
}

// Answers -1 like any other target, so a caller that needs a real register has to test for it.
std::int64_t k_target(const Cont* k) {
  if (k->kind != ContKind::K) error("k/target");
  return k->target;
}

RegList k_free(const Cont* k) {
  if (k->kind != ContKind::K) error("k/free");
  return k->free;
}

namespace {
// The default k is for the alternatives that end a stream; the other builders pass theirs on.
Insn* make(InsnKind kind, const Cont* k = nullptr) {
  Insn* x = arena().make<Insn>();
  x->kind = kind;
  x->k = k;
  return x;
}
}  // namespace

const Insn* insn_ret(std::int64_t reg) {
  Insn* x = make(InsnKind::Ret);
  x->reg = reg;
  return x;
}
const Insn* insn_lit(const Literal* literal, const Cont* k) {
  Insn* x = make(InsnKind::Lit, k);
  x->literal = literal;
  return x;
}
const Insn* insn_litcon(std::int64_t index, const Symbol* literal_kind, const Cont* k) {
  Insn* x = make(InsnKind::Litcon, k);
  x->index = index;
  x->literal_kind = literal_kind;
  return x;
}
// template_ is a view and its characters are not copied, so the text must live as long as the
// instruction.
const Insn* insn_cexp(const Type* sig, const Type* type, std::string_view template_, RegList regs, const Cont* k) {
  Insn* x = make(InsnKind::Cexp, k);
  x->sig = sig;
  x->type = type;
  x->template_ = template_;
  x->regs = regs;
  return x;
}
// The arms are streams of their own. What follows the test hangs once from k and is not repeated
// in each arm.
const Insn* insn_test(std::int64_t reg, const Insn* then, const Insn* else_, const Cont* k) {
  Insn* x = make(InsnKind::Test, k);
  x->reg = reg;
  x->then = then;
  x->else_ = else_;
  return x;
}
const Insn* insn_testcexp(RegList regs, const Type* sig, std::string_view template_, const Insn* then,
                          const Insn* else_, const Cont* k) {
  Insn* x = make(InsnKind::Testcexp, k);
  x->regs = regs;
  x->sig = sig;
  x->template_ = template_;
  x->then = then;
  x->else_ = else_;
  return x;
}
// Both operands are plain integers: first the register that holds the value, then the one that k's
// reader expects it in.
const Insn* insn_jmp(std::int64_t reg, std::int64_t target) {
  Insn* x = make(InsnKind::Jmp);
  x->reg = reg;
  x->target = target;
  return x;
}
const Insn* insn_close(const Symbol* name, const Insn* body, const Cont* k) {
  Insn* x = make(InsnKind::Close, k);
  x->name = name;
  x->body = body;
  return x;
}
const Insn* insn_ref(std::int64_t depth, std::int64_t index, const Cont* k) {
  Insn* x = make(InsnKind::Ref, k);
  x->depth = depth;
  x->index = index;
  return x;
}
const Insn* insn_set(std::int64_t depth, std::int64_t index, std::int64_t reg, const Cont* k) {
  Insn* x = make(InsnKind::Set, k);
  x->depth = depth;
  x->index = index;
  x->reg = reg;
  return x;
}
const Insn* insn_env(std::int64_t size, const Cont* k) {
  Insn* x = make(InsnKind::Env, k);
  x->size = size;
  return x;
}
// Size 0 is a real case: c_vcon uses it for a label without arguments.
const Insn* insn_alloc(AllocTag tag, std::int64_t size, const Cont* k) {
  Insn* x = make(InsnKind::Alloc, k);
  x->tag = tag;
  x->size = size;
  return x;
}
// The value's register comes before the object's: storing register 3 into field 1 of the user
// object in register 2 is insn_stor(0, 3, 2, 1, k).
const Insn* insn_stor(std::int64_t offset, std::int64_t reg, std::int64_t tuple, std::int64_t index, const Cont* k) {
  Insn* x = make(InsnKind::Stor, k);
  x->offset = offset;
  x->reg = reg;
  x->tuple = tuple;
  x->index = index;
  return x;
}
const Insn* insn_invoke(Maybe<const Symbol*> callee, std::int64_t fn, std::int64_t args, const Cont* k) {
  Insn* x = make(InsnKind::Invoke, k);
  x->callee = callee;
  x->fn = fn;
  x->args = args;
  return x;
}
// Takes no k because nothing in this stream runs after the call.
const Insn* insn_tail(Maybe<const Symbol*> callee, std::int64_t fn, std::int64_t args) {
  Insn* x = make(InsnKind::Tail);
  x->callee = callee;
  x->fn = fn;
  x->args = args;
  return x;
}
const Insn* insn_trcall(std::int64_t depth, const Symbol* name, RegList regs) {
  Insn* x = make(InsnKind::Trcall);
  x->depth = depth;
  x->name = name;
  x->regs = regs;
  return x;
}
const Insn* insn_push(std::int64_t reg, const Cont* k) {
  Insn* x = make(InsnKind::Push, k);
  x->reg = reg;
  return x;
}
const Insn* insn_pop(std::int64_t reg, const Cont* k) {
  Insn* x = make(InsnKind::Pop, k);
  x->reg = reg;
  return x;
}
const Insn* insn_primop(const Symbol* name, const Sexp* params, const Type* type, RegList regs, const Cont* k) {
  Insn* x = make(InsnKind::Primop, k);
  x->name = name;
  x->params = params;
  x->type = type;
  x->regs = regs;
  return x;
}
const Insn* insn_move(std::int64_t dst, std::int64_t src, const Cont* k) {
  Insn* x = make(InsnKind::Move, k);
  x->dst = dst;
  x->src = src;
  return x;
}
const Insn* insn_fatbar(std::int64_t label, const Insn* alt0, const Insn* alt1, const Cont* k) {
  Insn* x = make(InsnKind::Fatbar, k);
  x->label = label;
  x->alt0 = alt0;
  x->alt1 = alt1;
  return x;
}
const Insn* insn_fail(std::int64_t label, std::int64_t npop) {
  Insn* x = make(InsnKind::Fail);
  x->label = label;
  x->npop = npop;
  return x;
}
const Insn* insn_nvcase(std::int64_t reg, const Symbol* dt, List<const Symbol*> alts, InsnList bodies,
                        Maybe<const Insn*> else_body, const Cont* k) {
  Insn* x = make(InsnKind::Nvcase, k);
  x->reg = reg;
  x->dt = dt;
  x->alts = alts;
  x->bodies = bodies;
  x->else_body = else_body;
  return x;
}
// The labels go into alts, the field nvcase uses for its alternative names, so a reader must look
// at kind before it interprets them.
const Insn* insn_pvcase(std::int64_t reg, List<const Symbol*> labels, List<std::int64_t> arities, InsnList bodies,
                        Maybe<const Insn*> else_body, const Cont* k) {
  Insn* x = make(InsnKind::Pvcase, k);
  x->reg = reg;
  x->alts = labels;
  x->arities = arities;
  x->bodies = bodies;
  x->else_body = else_body;
  return x;
}

}  // namespace ombrel
