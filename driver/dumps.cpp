/*
 * Prints the listings of the verbose mode and the line naming the C file. print_verbose_dumps
 * takes the tables out of the context and gives each to its own function, which writes a heading
 * and then the contents. Instructions and datatypes go through the printers passed in, the two
 * numbered tables share dump_numbered, and labels and records are written in their general printed
 * form.
 */
#include "driver/dumps.h"

#include <vector>

#include "core/library.h"
#include "cps/print_insn.h"
#include "transform/datatype.h"

namespace ombrel {

namespace {

// "  <number> : <name>\n" per entry, newest first; the number stands before the name.
void dump_numbered(Console& console, Alist<const Symbol*, std::int64_t> table) {
  alist_iterate(
      [&](const Symbol* name, std::int64_t number) {
        // One string, written at once.
        console << string_concat(list_from(std::vector<std::string_view>{"  ", int_to_string(number), " : ",
                                                                         name->name, "\n"}));
      },
      table);
}

}  // namespace

// The order must follow the fields of DumpPrinters, since they are filled by position.
DumpPrinters dump_printers() {
  return {
      print_insn,
      print_datatype,
  };
}

// The instruction printer begins each line with a newline and leaves the last one open. The
// heading is therefore followed by an empty line, and the final newline here closes the listing.
void dump_rtl(Console& console, const Insn* root, const DumpPrinters& printers) {
  console << "\n-- RTL --\n";
  printers.print_insn(console, root, 0);
  console << "\n";
}

void dump_datatypes(Console& console, Alist<const Symbol*, const Datatype*> table, const DumpPrinters& printers) {
  console << "\n-- datatypes --\n";
  // The key is ignored because the datatype's printer writes the name itself.
  alist_iterate([&](const Symbol*, const Datatype* datatype) { printers.print_datatype(console, datatype); },
                table);
}

void dump_labels(Console& console, RecordLabelTable table) {
  console << "\n-- labels --\n" << to_printed_string(table) << "\n";
}

void dump_records(Console& console, RecordTypeTable table) {
  console << "\n-- records --\n" << to_printed_string(table) << "\n";
}

// A symbol foo with number 3 appears as "  3 : foo".
void dump_symbols(Console& console, Alist<const Symbol*, std::int64_t> table) {
  console << "\n-- symbols --\n";
  dump_numbered(console, table);
}

void dump_variant_labels(Console& console, Alist<const Symbol*, std::int64_t> table) {
  console << "\n-- variant labels --\n";
  dump_numbered(console, table);
}

void print_verbose_dumps(Console& console, const Context& context, const Insn* root, const DumpPrinters& printers) {
  dump_rtl(console, root, printers);
  dump_datatypes(console, context.datatypes, printers);
  dump_labels(console, context.record_labels);
  dump_records(console, context.record_types);
  dump_symbols(console, context.symbol_literals);
  dump_variant_labels(console, context.variant_labels);
}

void print_c_output_line(Console& console, std::string_view c_file) {
  console << "\n-- C output --\n" << " : " << c_file << "\n";
}

}  // namespace ombrel
