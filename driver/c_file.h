// The C file: the program's include lines and verbatim texts, then the runtime template "header.c" cut
// after its two marker lines, with the back end's constants, register declarations and program body
// between and after its parts.
#pragma once
#include <functional>
#include <string_view>

#include "state/context.h"
#include "state/output_file.h"
#include "driver/pipeline.h"

namespace ombrel {

struct TemplateParts {
  std::string_view part0;  // up to and including the constructed-literals marker line
  std::string_view part1;  // up to and including the register-declarations marker line
  std::string_view part2;  // the rest
};

// Cuts after the first occurrence of each marker. A missing marker, or a second marker before the
// first, ends the run with "template strings not found in header.c?" and the two positions.
TemplateParts split_template(std::string_view text);

// Reads "header.c" from the working directory and cuts it.
TemplateParts read_template();

// The back end's writers of C text, in the order the file needs them.
struct CWriters {
  // Every literal-pool entry, oldest first, then zolt_internal_symbols; called at level 1, writes at 0.
  std::function<void(OutputFile&, const Context&)> emit_constructed;
  // The register declarations, then gc_regs_in and gc_regs_out.
  std::function<void(OutputFile&, const Context&)> emit_registers;
  // The program body, then emit_program_tail (backend/sections.h): "Lreturn:", "return (zolt_int)
  // result;" and, a level lower, the "}" of vm.
  std::function<void(OutputFile&, Context&, const Insn*)> emit_program;
  // lookup_field. Called here only, and only when the program has record types.
  std::function<void(OutputFile&, const Context&)> emit_lookup_field;
};

CWriters c_writers();

// Writes the whole C file; the writer is at level 1 when called.
void write_c_file(OutputFile& out, Context& context, const Insn* root,
                  const CWriters& writers = c_writers());

}  // namespace ombrel
