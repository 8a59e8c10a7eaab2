/*
 * Assembles the C file from the program's own include lines and verbatim texts, the three parts of
 * the template and the back end's text between them. write_c_file fixes the order, and each part
 * taken from split_template ends with the marker that announces what the next writer adds.
 */
#include "driver/c_file.h"

#include <vector>

#include "backend/constants.h"
#include "backend/emit.h"
#include "backend/sections.h"
#include "core/fatal.h"
#include "core/file.h"
#include "core/library.h"

namespace ombrel {

TemplateParts split_template(std::string_view text) {
  const std::int64_t p1 = string_find(constructed_literals_marker, text);
  // This search also starts at the front of the text, so p2 can be smaller than p1.
  const std::int64_t p2 = string_find(register_declarations_marker, text);
  // With the second marker first the three parts would not cover the template in order.
  if (p1 < 0 || p2 < 0 || p2 < p1)
    error1("template strings not found in header.c?", Pair<std::int64_t, std::int64_t>{p1, p2});
  // A find gives the marker's start; adding its length cuts after it. A marker of 30 characters
  // found at 100 makes part0 the range 0 to 130.
  const std::int64_t e1 = p1 + static_cast<std::int64_t>(constructed_literals_marker.size());
  const std::int64_t e2 = p2 + static_cast<std::int64_t>(register_declarations_marker.size());
  const std::int64_t end = static_cast<std::int64_t>(text.size());
  return {substring(text, 0, e1), substring(text, e1, e2), substring(text, e2, end)};
}

TemplateParts read_template() {
  File file = file_open_read("header.c");
  // The chunks in order, joined once at the end.
  ListBuilder<std::string_view> chunks;
  // An empty chunk means the end of the file.
  for (std::string_view chunk = file_read_buffer(file); !chunk.empty(); chunk = file_read_buffer(file))
    chunks.push(chunk);
  return split_template(string_concat(chunks.finish()));
}

// The entries are matched to the fields by position. Three of the four share one signature, so
// swapping those would still compile.
CWriters c_writers() {
  return {
      emit_constructed,
      emit_register_declarations,
      emit_program,
      emit_lookup_field,
  };
}

void write_c_file(OutputFile& out, Context& context, const Insn* root, const CWriters& writers) {
  for (std::string_view name : each(reverse(context.c_includes)))
    out.write_string(string_concat(list_from(std::vector<std::string_view>{"#include <", name, ">"})));
  for (std::string_view text : each(reverse(context.c_verbatims))) out.write_string(text);

  const TemplateParts parts = read_template();
  out.copy(parts.part0);
  writers.emit_constructed(out, context);
  out.copy(parts.part1);
  writers.emit_registers(out, context);
  out.copy(parts.part2);
  // The literal pool is already written here, so a literal first added by this writer would be
  // absent from the file.
  writers.emit_program(out, context, root);
  if (context.record_types) writers.emit_lookup_field(out, context);
}

}  // namespace ombrel
