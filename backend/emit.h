// The C emitter: the statements of the program body inside vm, written from the instruction tree of the
// CPS conversion. One call of emit writes a whole stream (a loop over continuations); only nested
// streams (branches, function bodies, alternatives) call it again, so the depth grows with nesting alone.
// Each line is built whole and written with one write_string.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "backend/heap_room.h"
#include "cps/insn.h"
#include "state/context.h"
#include "state/output_file.h"

namespace ombrel {

// Where the emitter's lines go: the C file in a run, a recorder in tests.
class LineWriter {
 public:
  virtual ~LineWriter() = default;
  // One line at the current level.
  virtual void write_string(std::string_view text) = 0;
  virtual void indent() = 0;
  virtual void dedent() = 0;
};

// What every instruction writer reads and writes through.
struct Emitter {
  LineWriter& out;
  Context& context;
  // What the stretch after each return label allocates: the root stream's labels measured by emit_root,
  // those of a function body at its close.
  ReturnNeeds after_return{};
};

// Writes the stream that begins with insn and every stream nested in it.
void emit(Emitter& e, const Insn* insn);

// A whole tree from its root: the root stream measured, then emit of it. The root starts on an empty
// heap, far more than any stretch below limit, so only its return labels may need room; each function
// body is measured at its close. Every writer of a whole tree enters here.
void emit_root(Emitter& e, const Insn* root);

// The program body: emit_root at level 1, then the program tail. Lines are gathered and reach
// the file in large writes; whatever was written before a failure is in the file when the failure
// leaves this function.
void emit_program(OutputFile& out, Context& context, const Insn* root);

// "r" and the decimal number, appended to line.
void append_reg(std::string& line, std::int64_t n);
// The decimal number, appended to line.
void append_int(std::string& line, std::int64_t n);

// Ends the run with "primop" and the instruction's name: a primitive outside the table, or one whose
// operands have the wrong shape. Nothing of the instruction is written by then.
[[noreturn]] void primop_error(const Insn* insn);

// ---- Written in another file: pattern-match control and the vector and constructor primitives ----

// Kinds 19 to 23. Each writes its lines (nested streams through emit) and answers the continuation the
// common step goes on with: the instruction's own, or cont_nil() for fail, which ends its stream.
const Cont* emit_move(Emitter& e, const Insn* insn);
const Cont* emit_fatbar(Emitter& e, const Insn* insn);
const Cont* emit_fail(Emitter& e, const Insn* insn);
const Cont* emit_nvcase(Emitter& e, const Insn* insn);
const Cont* emit_pvcase(Emitter& e, const Insn* insn);

// The primitives tried after %record-get, in this order: %array-set, %array-ref, %make-vector, %nvget,
// %dtcon. Each gets the primop instruction (name, params, type, regs), the continuation's target and the
// argument count; it tests its operand shape before writing (primop_error on a mismatch) and writes its
// lines. The dispatch then goes on with the instruction's continuation.
void emit_array_set(Emitter& e, const Insn* insn, std::int64_t target, std::int64_t nargs);
void emit_array_ref(Emitter& e, const Insn* insn, std::int64_t target, std::int64_t nargs);
void emit_make_vector(Emitter& e, const Insn* insn, std::int64_t target, std::int64_t nargs);
void emit_nvget(Emitter& e, const Insn* insn, std::int64_t target, std::int64_t nargs);
void emit_dtcon(Emitter& e, const Insn* insn, std::int64_t target);

}  // namespace ombrel
