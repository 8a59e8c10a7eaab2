// Stand-ins for the writers of pattern-match control and the vector and constructor primitives until
// they are built: reaching one ends the run before any of its text is written.
#include "backend/emit.h"
#include "state/pass.h"

namespace ombrel {

const Cont* emit_move(Emitter&, const Insn*) { missing_pass("C emitter: move"); }
const Cont* emit_fatbar(Emitter&, const Insn*) { missing_pass("C emitter: fatbar"); }
const Cont* emit_fail(Emitter&, const Insn*) { missing_pass("C emitter: fail"); }
const Cont* emit_nvcase(Emitter&, const Insn*) { missing_pass("C emitter: nvcase"); }
const Cont* emit_pvcase(Emitter&, const Insn*) { missing_pass("C emitter: pvcase"); }

void emit_array_set(Emitter&, const Insn*, std::int64_t, std::int64_t) { missing_pass("C emitter: %array-set"); }
void emit_array_ref(Emitter&, const Insn*, std::int64_t, std::int64_t) { missing_pass("C emitter: %array-ref"); }
void emit_make_vector(Emitter&, const Insn*, std::int64_t, std::int64_t) {
  missing_pass("C emitter: %make-vector");
}
void emit_nvget(Emitter&, const Insn*, std::int64_t, std::int64_t) { missing_pass("C emitter: %nvget"); }
void emit_dtcon(Emitter&, const Insn*, std::int64_t, std::int64_t) { missing_pass("C emitter: %dtcon"); }

}  // namespace ombrel
