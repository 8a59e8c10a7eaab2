// What "-v" shows of the back end's input after the CPS conversion, and the line that names the C file.
#pragma once
#include <functional>
#include <string_view>

#include "core/console.h"
#include "state/context.h"
#include "driver/pipeline.h"

namespace ombrel {

// The listings that other subsystems own.
struct DumpPrinters {
  // The instruction listing: a newline before every line, none after the last.
  std::function<void(Console&, const Insn*, int depth)> print_insn;
  // "(datatype " name, one line per alternative, "  )\n".
  std::function<void(Console&, const Datatype*)> print_datatype;
};

DumpPrinters dump_printers();

void dump_rtl(Console& console, const Insn* root, const DumpPrinters& printers);
void dump_datatypes(Console& console, Alist<const Symbol*, const Datatype*> table, const DumpPrinters& printers);
void dump_labels(Console& console, RecordLabelTable table);
void dump_records(Console& console, RecordTypeTable table);
void dump_symbols(Console& console, Alist<const Symbol*, std::int64_t> table);
void dump_variant_labels(Console& console, Alist<const Symbol*, std::int64_t> table);

// The six dumps in order.
void print_verbose_dumps(Console& console, const Context& context, const Insn* root,
                         const DumpPrinters& printers = dump_printers());

// On every run: "\n-- C output --\n", " : ", the C file name, "\n".
void print_c_output_line(Console& console, std::string_view c_file);

}  // namespace ombrel
