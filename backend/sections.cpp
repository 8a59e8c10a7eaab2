/*
 * Writes pieces of the generated C text line by line to an OutputFile, from what earlier passes
 * left in the Context: the highest register number, the record types and the label codes. The
 * Context is only read, so its tables must be complete before the calls. The functions share no
 * state beyond that and the output.
 */
#include "backend/sections.h"

#include <string>
#include <unordered_map>

#include "core/fatal.h"
#include "core/library.h"

namespace ombrel {

namespace {
std::string dec(std::int64_t n) { return std::string(int_to_string(n)); }
}  // namespace

void emit_register_declarations(OutputFile& out, const Context& context) {
  const std::int64_t max = context.registers.get_max();
  for (std::int64_t i = 0; i <= max; ++i) out.write_string("register object * r" + dec(i) + ";");
  out.write_string("void gc_regs_in (int n) {");
  out.write_string("  switch (n) {");
  // No break is written, so entry at n falls through to case 1. With max 2, gc_regs_in(2) stores
  // r1 in heap1[4], then r0 in heap1[3].
  for (std::int64_t r = max; r >= 0; --r)
    out.write_string("  case " + dec(r + 1) + ": heap1[" + dec(r + 3) + "] = r" + dec(r) + ";");
  out.write_string("}}");
  out.write_string("void gc_regs_out (int n) {");
  out.write_string("  switch (n) {");
  // Must keep the r + 3 offset of gc_regs_in, or registers come back from the wrong slots.
  for (std::int64_t r = max; r >= 0; --r)
    out.write_string("  case " + dec(r + 1) + ": r" + dec(r) + " = heap0[" + dec(r + 3) + "];");
  out.write_string("}}");
}

void emit_program_tail(OutputFile& out) {
  out.write_string("Lreturn:");
  out.write_string("return (zolt_int) result;");
  out.dedent();
  out.write_string("}");
}

void emit_lookup_field(OutputFile& out, const Context& context) {
  // The newest entry of each label, found once rather than by a walk of the table per label.
  std::unordered_map<const Symbol*, std::int64_t> codes;
  // emplace keeps the first entry met, so a repeated label keeps its newest code; assignment would
  // leave the oldest.
  for (const auto& entry : each(context.record_labels)) codes.emplace(entry.first, entry.second);

  out.write_string("static int lookup_field (int tag, int label)");
  out.write_string("{ switch (tag) {");
  for (const auto& type : each(context.record_types)) {
    out.write_string("  case " + dec(type.second) + ":");
    out.write_string("  switch (label) {");
    std::int64_t i = 0;
    // The position in the type's own list is the result: labels with codes 4 and 9 give "case 4:
    // return 0" and "case 9: return 1".
    for (const Symbol* label : each(type.first)) {
      const auto code = codes.find(label);
      if (code == codes.end()) error1("lookup-label-code", label);
      out.write_string("     case " + dec(code->second) + ": return " + dec(i) + "; break;");
      ++i;
    }
    out.write_string("  } break;");
  }
  out.write_string("}}");
}

}  // namespace ombrel
