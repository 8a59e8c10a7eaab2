// The instruction listing of "-v": one line per instruction, each beginning with a newline, the target
// column ("N " or "- ") after the indentation, the mnemonic and its operands in the runtime's printed
// forms. A stream's next instruction stands at the same depth; nested streams one deeper, right after
// their owner's line and before the owner's continuation.
#pragma once
#include "core/console.h"
#include "cps/insn.h"

namespace ombrel {

void print_insn(Console& console, const Insn* insn, int depth);

}  // namespace ombrel
