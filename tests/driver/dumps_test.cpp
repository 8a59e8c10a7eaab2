/*
 * Compares the text of the verbose dumps with literal strings, so every newline, bracket and
 * section title counts. Each test first opens a Session, then runs a dump function against a
 * capturing Console and checks what was collected. Fake printers replace the instruction and
 * datatype listings where only the frame and the order of sections matter, while the real ones
 * serve a small instruction chain and an empty datatype table.
 */
#include <gtest/gtest.h>

#include "driver/dumps.h"
#include "cps/insn.h"
#include "nodes/node.h"
#include "tests/support/outcome.h"

namespace ombrel {
namespace {

std::string captured(const std::function<void(Console&)>& f) {
  Console c;
  c.capture();
  f(c);
  return c.captured();
}

// Listing printers that show what they were given.
DumpPrinters fake_printers() {
  return {
      [](Console& c, const Insn* root, int depth) {
        c << (root ? "\n(insn" : "\n(no insn") << " at depth " << std::to_string(depth) << ")";
      },
      [](Console& c, const Datatype* d) {
        // The pointer is really the address of a character array planted by the test, so casting
        // it back yields a printable name. A real Datatype must not reach this printer.
        c << "(datatype " << reinterpret_cast<const char*>(d) << "\n  )\n";
      },
  };
}

TEST(Dumps, EmptyTables) {
  Session session;
  Context context;
  // A null root takes the "(no insn" branch of the fake printer, which shows that the RTL section
  // is printed even without code.
  std::string out = captured([&](Console& c) { print_verbose_dumps(c, context, nullptr, fake_printers()); });
  EXPECT_EQ(out,
            "\n-- RTL --\n\n(no insn at depth 0)\n"
            "\n-- datatypes --\n"
            "\n-- labels --\n()\n"
            "\n-- records --\n()\n"
            "\n-- symbols --\n"
            "\n-- variant labels --\n");
  // The real printers are not needed for empty tables.
  EXPECT_EQ(captured([&](Console& c) { dump_datatypes(c, nullptr, dump_printers()); }), "\n-- datatypes --\n");
}

TEST(Dumps, HandFilledTablesNewestFirst) {
  Session session;
  Context context;
  const Symbol *a = intern("a"), *b = intern("b"), *red = intern("red"), *t = intern("tree");
  static const char list_name[] = "list", option_name[] = "option";
  // Entries go in front of the table, so "option", added second, is listed before "list".
  context.datatypes = alist_entry(intern("list"), reinterpret_cast<const Datatype*>(list_name), context.datatypes);
  context.datatypes = alist_entry(intern("option"), reinterpret_cast<const Datatype*>(option_name), context.datatypes);
  context.record_labels = cons(Pair<const Symbol*, std::int64_t>{a, 0}, context.record_labels);
  context.record_labels = cons(Pair<const Symbol*, std::int64_t>{b, 1}, context.record_labels);
  // This table starts from an explicit empty list. The (a b) record gets 0 and the (tree) record,
  // put in front, gets 1, hence the order 1, 0 in the output.
  context.record_types = cons(Pair<List<const Symbol*>, std::int64_t>{list_from(std::vector{a, b}), 0}, RecordTypeTable{nullptr});
  context.record_types = cons(Pair<List<const Symbol*>, std::int64_t>{list_from(std::vector{t}), 1}, context.record_types);
  context.symbol_literals = alist_entry(a, std::int64_t{3}, context.symbol_literals);
  context.symbol_literals = alist_entry(sym::nil, std::int64_t{7}, context.symbol_literals);
  context.variant_labels = alist_entry(red, std::int64_t{0}, context.variant_labels);
  context.variant_labels = alist_entry(b, std::int64_t{1}, context.variant_labels);
  // Only the address matters: the fake printer tests it for null and never reads through it.
  int marker = 0;
  std::string out = captured([&](Console& c) {
    print_verbose_dumps(c, context, reinterpret_cast<const Insn*>(&marker), fake_printers());
  });
  EXPECT_EQ(out,
            "\n-- RTL --\n\n(insn at depth 0)\n"
            "\n-- datatypes --\n(datatype option\n  )\n(datatype list\n  )\n"
            "\n-- labels --\n({u1 b 1} {u1 a 0})\n"
            "\n-- records --\n({u1 (tree) 1} {u1 (a b) 0})\n"
            "\n-- symbols --\n  7 : nil\n  3 : a\n"
            "\n-- variant labels --\n  1 : b\n  0 : red\n");
}

// The real listing inside the RTL frame: a newline before each line, the frame's newline after the last.
TEST(Dumps, RtlListing) {
  Session session;
  const Insn* root = insn_lit(literal_int(0), cont_k(0, nullptr, insn_ret(0)));
  EXPECT_EQ(captured([&](Console& c) { dump_rtl(c, root, dump_printers()); }),
            "\n-- RTL --\n\n0 lit 0 \n- ret 0\n");
}

TEST(Dumps, CFileLine) {
  Session session;
  EXPECT_EQ(captured([](Console& c) { print_c_output_line(c, "prog.c"); }), "\n-- C output --\n : prog.c\n");
  // The name is printed as given, even when nothing stands before the extension.
  EXPECT_EQ(captured([](Console& c) { print_c_output_line(c, ".c"); }), "\n-- C output --\n : .c\n");
}

}  // namespace
}  // namespace ombrel
