// The register machine's instructions, the continuation that each value-yielding instruction carries,
// and the tag operand of `alloc`: what the CPS conversion builds and the listing and the C emitter read.
// All three are values, never changed once built; parts of a tree may be shared.
//
// Code is built back to front: a continuation, with all the code after it, exists before the
// instruction that feeds it. `cont` draws the target register first and only then builds what follows.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "core/containers.h"
#include "core/list.h"
#include "core/sexp.h"
#include "core/symbol.h"
#include "state/context.h"

namespace ombrel {

struct Type;
struct Literal;
struct Insn;
using InsnList = List<const Insn*>;
using RegList = List<std::int64_t>;

// ---- Continuations -----------------------------------------------------------------------------------

enum class ContKind : std::uint8_t { K = 0, Nil = 1 };

// cont:k {target, free, insn}: target receives the value (-1: nobody reads it); the free registers must
// survive until insn runs, and no value for this continuation goes into them. cont:nil ends a stream;
// the conversion never builds it.
struct Cont {
  ContKind kind = ContKind::K;
  std::int64_t target = -1;
  RegList free = nullptr;
  const Insn* insn = nullptr;
};

const Cont* cont_k(std::int64_t target, RegList free, const Insn* insn);
// The one cont:nil.
const Cont* cont_nil();

// Builds the code that follows, given the register that will hold the value.
using Generator = std::function<const Insn*(std::int64_t)>;

// Draws the lowest register not in `free` from the context's allocator, then runs the generator with it
// at once: cont:k {that register, free, what the generator built}.
const Cont* cont(Context& context, RegList free, const Generator& generator);

// The fields of a cont:k; cont:nil ends the run with "k/target" or "k/free".
std::int64_t k_target(const Cont* k);
RegList k_free(const Cont* k);

// ---- Allocation tags ---------------------------------------------------------------------------------

enum class AllocTagKind : std::uint8_t { Raw = 0, User = 1 };

// raw: a runtime type code, written as the plain number (the conversion never builds it); user: tag n of
// a record type or variant label, written as the object tag of n with fields, the immediate tag without.
struct AllocTag {
  AllocTagKind kind = AllocTagKind::User;
  std::int64_t number = 0;  // raw: the number; user: the index
};

inline AllocTag alloc_tag_raw(std::int64_t number) { return {AllocTagKind::Raw, number}; }
inline AllocTag alloc_tag_user(std::int64_t index) { return {AllocTagKind::User, index}; }

// ---- Instructions ------------------------------------------------------------------------------------

// In the datatype's order; five alternatives end a stream: ret, jmp, tail, trcall, fail.
enum class InsnKind : std::uint8_t {
  Ret = 0,
  Lit = 1,
  Litcon = 2,
  Cexp = 3,
  Test = 4,
  Testcexp = 5,
  Jmp = 6,
  Close = 7,
  Ref = 8,
  Set = 9,
  Env = 10,
  Alloc = 11,
  Stor = 12,
  Invoke = 13,
  Tail = 14,
  Trcall = 15,
  Push = 16,
  Pop = 17,
  Primop = 18,
  Move = 19,
  Fatbar = 20,
  Fail = 21,
  Nvcase = 22,
  Pvcase = 23,
};

inline constexpr int insn_kind_count = 24;

// One alternative with its fields; the fields an alternative does not have keep their defaults.
// Registers are ints, -1 meaning none; k is always a cont:k.
struct Insn {
  InsnKind kind = InsnKind::Ret;
  std::int64_t reg = -1;               // ret, test, jmp, set, stor, push, pop, nvcase, pvcase
  std::int64_t target = -1;            // jmp
  std::int64_t index = 0;              // litcon (pool index), ref, set, stor
  std::int64_t depth = 0;              // ref, set, trcall
  std::int64_t size = 0;               // env, alloc
  std::int64_t offset = 0;             // stor: 1 for environment tuples, 0 for user objects
  std::int64_t tuple = -1;             // stor
  std::int64_t fn = -1;                // invoke, tail
  std::int64_t args = -1;              // invoke, tail: the argument tuple, -1 without arguments
  std::int64_t dst = -1;               // move
  std::int64_t src = -1;               // move
  std::int64_t label = 0;              // fatbar, fail
  std::int64_t npop = 0;               // fail
  const Literal* literal = nullptr;    // lit
  const Symbol* literal_kind = nullptr;  // litcon: string, symbol, vector or constructor
  const Type* sig = nullptr;           // cexp, testcexp
  const Type* type = nullptr;          // cexp, primop
  std::string_view template_;          // cexp, testcexp
  RegList regs = nullptr;              // cexp, testcexp, trcall, primop: in argument order
  const Insn* then = nullptr;          // test, testcexp
  const Insn* else_ = nullptr;         // test, testcexp
  const Symbol* name = nullptr;        // close, trcall, primop
  Maybe<const Symbol*> callee;         // invoke, tail: the function when it is known
  const Insn* body = nullptr;          // close
  AllocTag tag;                        // alloc
  const Sexp* params = nullptr;        // primop
  const Insn* alt0 = nullptr;          // fatbar
  const Insn* alt1 = nullptr;          // fatbar
  const Symbol* dt = nullptr;          // nvcase
  List<const Symbol*> alts = nullptr;  // nvcase: alternative names; pvcase: labels
  List<std::int64_t> arities = nullptr;  // pvcase
  InsnList bodies = nullptr;           // nvcase, pvcase
  Maybe<const Insn*> else_body;        // nvcase, pvcase
  const Cont* k = nullptr;             // every alternative but the five that end a stream

  bool is(InsnKind x) const { return kind == x; }
};

const Insn* insn_ret(std::int64_t reg);
const Insn* insn_lit(const Literal* literal, const Cont* k);
const Insn* insn_litcon(std::int64_t index, const Symbol* literal_kind, const Cont* k);
const Insn* insn_cexp(const Type* sig, const Type* type, std::string_view template_, RegList regs, const Cont* k);
const Insn* insn_test(std::int64_t reg, const Insn* then, const Insn* else_, const Cont* k);
const Insn* insn_testcexp(RegList regs, const Type* sig, std::string_view template_, const Insn* then,
                          const Insn* else_, const Cont* k);
const Insn* insn_jmp(std::int64_t reg, std::int64_t target);
const Insn* insn_close(const Symbol* name, const Insn* body, const Cont* k);
const Insn* insn_ref(std::int64_t depth, std::int64_t index, const Cont* k);
const Insn* insn_set(std::int64_t depth, std::int64_t index, std::int64_t reg, const Cont* k);
const Insn* insn_env(std::int64_t size, const Cont* k);
const Insn* insn_alloc(AllocTag tag, std::int64_t size, const Cont* k);
const Insn* insn_stor(std::int64_t offset, std::int64_t reg, std::int64_t tuple, std::int64_t index, const Cont* k);
const Insn* insn_invoke(Maybe<const Symbol*> callee, std::int64_t fn, std::int64_t args, const Cont* k);
const Insn* insn_tail(Maybe<const Symbol*> callee, std::int64_t fn, std::int64_t args);
const Insn* insn_trcall(std::int64_t depth, const Symbol* name, RegList regs);
const Insn* insn_push(std::int64_t reg, const Cont* k);
const Insn* insn_pop(std::int64_t reg, const Cont* k);
const Insn* insn_primop(const Symbol* name, const Sexp* params, const Type* type, RegList regs, const Cont* k);
const Insn* insn_move(std::int64_t dst, std::int64_t src, const Cont* k);
const Insn* insn_fatbar(std::int64_t label, const Insn* alt0, const Insn* alt1, const Cont* k);
const Insn* insn_fail(std::int64_t label, std::int64_t npop);
const Insn* insn_nvcase(std::int64_t reg, const Symbol* dt, List<const Symbol*> alts, InsnList bodies,
                        Maybe<const Insn*> else_body, const Cont* k);
const Insn* insn_pvcase(std::int64_t reg, List<const Symbol*> labels, List<std::int64_t> arities, InsnList bodies,
                        Maybe<const Insn*> else_body, const Cont* k);

}  // namespace ombrel
