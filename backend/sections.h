// The C text around the program body that depends only on counts and tables: the register declarations
// with the collector's register save and restore functions, the end of vm, and lookup_field.
#pragma once
#include "state/context.h"
#include "state/output_file.h"

namespace ombrel {

// r0 .. r(max) of the allocator's maximum, then gc_regs_in and gc_regs_out, whose cases run from the
// highest register down and fall through, so a count n moves exactly r(n-1) .. r0.
void emit_register_declarations(OutputFile& out, const Context& context);

// After the program body: "Lreturn:", the return of result, and a level lower the brace that closes vm.
void emit_program_tail(OutputFile& out);

// lookup_field(tag, label): the field position for every record type and label, newest type first.
// Written as listed, whatever the writer's level; it has no default case.
void emit_lookup_field(OutputFile& out, const Context& context);

}  // namespace ombrel
