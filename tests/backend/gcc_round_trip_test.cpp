// The sections the back end writes around the program body, from hand-filled tables, spliced into the
// runtime template by the driver's own C file assembly, built with gcc and run: every constant printed
// by the runtime's printer, the registers carried across a collection, lookup_field asked for every
// field; and a program whose symbols hold control bytes, through the whole compiler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "backend/constants.h"
#include "cps/insn.h"
#include "backend/sections.h"
#include "core/console.h"
#include "driver/c_file.h"
#include "driver/driver.h"
#include "tests/backend/constant_tables.h"
#include "tests/driver/run_dir.h"
#include "tests/support/outcome.h"

namespace ombrel {
namespace {

using namespace testing;

const Literal* S(std::string_view s) { return literal_string(arena().copy(s)); }
const Literal* I(std::int64_t n) { return literal_int(n); }

const char* const kBody[] = {
    "r0 = (object *) constructed_1[0];",
    "r1 = alloc_no_clear (TC_PAIR, 2);",
    "r1[1] = r0; r1[2] = (object *) constructed_5[0];",
    "gc_flip (2);",
    "dump_object (r0, 0); fputc ('\\n', stdout);",
    "dump_object (r1, 0); fputc ('\\n', stdout);",
    "dump_object ((object *) &constructed_0, 0); fputc ('\\n', stdout);",
    "dump_object ((object *) constructed_4[0], 0); fputc ('\\n', stdout);",
    "printf (\"%d\\n\", ((object *) constructed_4[0])[1] == (object *) &constructed_2);",
    "dump_object ((object *) constructed_7[0], 0); fputc ('\\n', stdout);",
    "dump_object ((object *) constructed_5[0], 0); fputc ('\\n', stdout);",
    "fwrite (constructed_8.data, 1, constructed_8.len, stdout); fputc ('\\n', stdout);",
    "dump_object ((object *) constructed_9[0], 0); fputc ('\\n', stdout);",
    "dump_object ((object *) constructed_10[0], 0); fputc ('\\n', stdout);",
    "dump_object ((object *) constructed_11[0], 0); fputc ('\\n', stdout);",
    "dump_object ((object *) zolt_internal_symbols, 0); fputc ('\\n', stdout);",
    // The symbol's index word: its place in zolt_internal_symbols.
    "printf (\"%ld\\n\", (long) unbox (((object *) constructed_7[0])[2]));",
    "printf (\"%d %d %d %d\\n\", lookup_field (0, 0), lookup_field (0, 1), lookup_field (1, 1),"
    " lookup_field (1, 2));",
    "result = (object *) ZOLT_UNDEFINED;",
};

TEST(GccRoundTrip, ConstantsRegistersAndLookupField) {
  RunDir dir({.template_links = true, .prelude = false});
  InDir in(dir.path());
  Session session;
  BackendGlobals backend;
  Context context;
  declare_prelude(context);
  declare(context, "shape", {"dot", "pair"});

  add_symbol(context, intern("bar"));                                  // 0, 1
  const Literal* vec = literal_vector(items({S("x"), S("x")}));
  scan_strings(context, vec);                                          // 2, 3
  add_literal(context, vec);                                           // 4
  add_literal(context, quoted_list({I(1), I(2)}));                      // 5
  add_symbol(context, intern("back\\"));                               // 6, 7
  add_literal(context, S(std::string_view("q\"\\\t\x01" "7\n", 7)));   // 8
  add_literal(context, literal_constructor(intern("shape"), intern("pair"),
                                           items({I(-3), literal_constructor(intern("shape"), intern("dot"), nullptr)})));  // 9
  add_literal(context, quoted_list({literal_bool(false), literal_char('A'), literal_vector(nullptr),
                                    literal_symbol(intern("bar"))}));   // 10
  add_literal(context, quoted_list({}));                                // 11
  add_record_type(context, {"a", "b"});
  add_record_type(context, {"b", "c"});
  context.registers.allocate(cons(std::int64_t{0}, List<std::int64_t>{nullptr}));  // max 1

  CWriters writers = c_writers();
  writers.emit_program = [](OutputFile& out, const Context&, const Insn*) {
    for (const char* line : kBody) out.write_string(line);
    emit_program_tail(out);
  };
  {
    OutputFile out("prog.c");
    write_c_file(out, context, nullptr, writers);
    out.close_file();
  }
  const std::string c_file = dir.read("prog.c");
  EXPECT_NE(c_file.find("\n// symbol back\\134\n"), std::string::npos);
  EXPECT_TRUE(c_file.ends_with("  } break;\n}}\n"));

  ASSERT_EQ(std::system("gcc -I. prog.c -o prog > gcc.log 2>&1"), 0) << dir.read("gcc.log");
  EXPECT_EQ(dir.read("gcc.log"), "");
  ASSERT_EQ(std::system("./prog > out.txt 2> err.txt"), 14 << 8);
  EXPECT_EQ(dir.read("out.txt"),
            "bar\n"
            "(bar 1 2)\n"
            "\"bar\"\n"
            "#(\"x\" \"x\")\n"
            "1\n"
            "back\\\n"
            "(1 2)\n"
            "q\"\\\t\x01" "7\n\n"
            "{u1 -3 <u0>}\n"
            "(#f #\\A #() bar)\n"
            "()\n"
            "#(bar back\\)\n"
            "1\n"
            "0 1 0 1\n"
            "#u\n");
}

// The program body follows template part 2, then the end of vm.
TEST(CWriters, TheBodyFollowsTemplatePartTwo) {
  RunDir dir({.template_links = true, .prelude = false});
  InDir in(dir.path());
  Session session;
  BackendGlobals backend;
  Context context;
  declare_prelude(context);
  add_symbol(context, intern("bar"));
  add_record_type(context, {"a"});
  const auto r = outcome_of([&](Console&) {
    OutputFile out("prog.c");
    write_c_file(out, context, insn_ret(0));
  });
  EXPECT_EQ(r.out, "#u\n");
  const TemplateParts parts = split_template(dir.read("header.c"));
  const std::string expected =
            std::string(parts.part0) +
                "zolt_string constructed_0 = {STRING_HEADER(3), 3, \"bar\" };\n"
                "// symbol bar\n"
                "zolt_int constructed_1[] = {UPTR(1,1), SYMBOL_HEADER, UPTR0(0), INTCON(0)};\n"
                "zolt_int zolt_internal_symbols[] = {(1<<8)|TC_VECTOR, UPTR(1,1)};\n" +
                std::string(parts.part1) +
                "  void gc_regs_in (int n) {\n    switch (n) {\n  }}\n"
                "  void gc_regs_out (int n) {\n    switch (n) {\n  }}\n" +
                std::string(parts.part2) + "  ZOLT_RETURN(0);\n  Lreturn:\n  return (zolt_int) result;\n}\n" +
                "static int lookup_field (int tag, int label)\n";
  const std::string file = dir.read("prog.c");
  EXPECT_TRUE(file.starts_with(expected)) << file.substr(parts.part0.size());
}

// Quoted symbols whose names end in a backslash or a "??/" and then blanks, and others with control
// bytes, through the whole compiler: the C file builds without a word from gcc, in its own mode
// and in a standard C mode that reads trigraphs (the driver's command for each CFLAGS), and the program
// prints every name's bytes and length.
TEST(GccRoundTrip, SymbolsWithControlBytesBuildUnderEitherMode) {
  RunDir dir;
  std::filesystem::create_symlink(std::filesystem::path(OMBREL_SOURCE_ROOT) / "lib", dir / "lib");
  dir.write("prog.scm",
            "(include \"lib/core.scm\")\n"
            "(define (show s) (print-string s) (print (string-length s)) (newline))\n"
            "(for-each (lambda (s) (show (symbol->string s)))\n"
            "          (list 'a\\\f 'a\\\v 'a\\\f\f 'a\\\v\f 'b?\?/\f 'b?\?/\v 'c\f 'c\\\fd 'c\\\x01 'e\\\x1f))\n");
  const std::string out =
      "a\\\f3\na\\\v3\na\\\f\f4\na\\\v\f4\nb?\?/\f5\nb?\?/\v5\nc\f2\nc\\\fd4\nc\\\x01" "3\ne\\\x1f" "3\n#u\n";
  InDir in(dir.path());
  {
    const char* const args[] = {"ombrelc", "prog.scm", "-c"};
    Console console;
    console.capture();
    std::string ticks;
    ASSERT_EQ(run_compiler(console, 3, args, &ticks), 14) << console.captured();
  }
  EXPECT_NE(dir.read("prog.c").find("\n// symbol a\\134\f\f\n"), std::string::npos);
  for (const std::string flags : {"-I.", "-I. -std=c11"}) {
    std::filesystem::remove(dir / "prog");
    const std::string command = "gcc " + flags + " prog.c -o prog > gcc.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << flags << "\n" << dir.read("gcc.log");
    EXPECT_EQ(dir.read("gcc.log"), "") << flags;
    ASSERT_EQ(std::system("./prog > out.txt 2> err.txt"), 14 << 8) << flags;
    EXPECT_EQ(dir.read("out.txt"), out) << flags;
  }
}

}  // namespace
}  // namespace ombrel
