/*
 * Checks the driver's first steps: the argument count, the flag scan, the names derived from the
 * source path, and the reading of the program with its prelude. Steps that can end the run go
 * through outcome_of, which answers the console text and exit status, and failure texts are
 * compared whole. The reading tests work on real files in a directory made for the test.
 */
#include <gtest/gtest.h>

#include "driver/command_line.h"
#include "driver/source.h"
#include "tests/support/outcome.h"
#include "run_dir.h"

namespace ombrel {
namespace {

using testing::fatal_text;
using testing::outcome_of;

TEST(CommandLine, UsageCheck) {
  Session session;
  const std::string usage = fatal_text("", "\"Usage: compile <ombrel-src-file>\"");
  // A count of 0 or 1 ends the run with the usage text; 2 passes, and the run then ends with the
  // undefined result.
  for (std::int64_t count : {0, 1}) {
    auto r = outcome_of([&](Console&) { usage_check(count); });
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.status, 1);
  }
  EXPECT_EQ(outcome_of([](Console&) { usage_check(2); }).out, "#u\n");
}

TEST(CommandLine, FlagScan) {
  Session session;
  struct Case {
    std::vector<std::string_view> args;
    std::string_view extra;
    bool no_compile, optimise, verbose;
  } cases[] = {
      {{"ombrelc", "prog.scm"}, "", false, false, false},
      {{"ombrelc", "prog.scm", "-O", "-v", "-c", "-f", "-g -Wall"}, "-g -Wall", true, true, true},
      {{"ombrelc", "prog.scm", "-f", "-O"}, "-O", false, false, false},
      {{"ombrelc", "prog.scm", "-f", "a", "-f", "b"}, "b", false, false, false},
      {{"ombrelc", "prog.scm", "-f", ""}, "", false, false, false},
      {{"ombrelc", "prog.scm", "-f"}, "", false, false, false},
      {{"ombrelc", "prog.scm", "-v", "-f"}, "", false, false, true},
      {{"ombrelc", "prog.scm", "-o", "-O2", "--v", "-V", "-Ov", "-f-g", "other.scm"}, "", false, false, false},
      {{"ombrelc", "-v", "prog.scm"}, "", false, false, true},
      {{"ombrelc", "prog.scm", "-v", "-v"}, "", false, false, true},
      {{"-c", "prog.scm"}, "", true, false, false},
      // The program name is scanned too, and "-f" takes the next word whatever it is.
      {{"-f", "prog.scm", "-v"}, "prog.scm", false, false, true},
  };
  for (const auto& c : cases) {
    // Fresh options for each row, so that no flag from an earlier row can show up in a later one.
    // Words must match exactly, and "-f" consumes the next one: in "-f -O" the text "-O" becomes
    // the C flags and optimise stays false.
    Options o;
    scan_options(c.args, o);
    std::string where = c.args.size() > 2 ? std::string(c.args[2]) : "";
    EXPECT_EQ(o.extra_c_flags, c.extra) << where;
    EXPECT_EQ(o.no_compile, c.no_compile) << where;
    EXPECT_EQ(o.optimise, c.optimise) << where;
    EXPECT_EQ(o.verbose, c.verbose) << where;
  }
}

TEST(SourceNames, BaseAndCFile) {
  Session session;
  struct Case {
    std::string_view path, base, c_file;
  } cases[] = {
      {"prog.scm", "prog", "prog.c"},
      {"dir/prog.scm", "dir/prog", "dir/prog.c"},
      {"a.b.scm", "a.b", "a.b.c"},
      {"./prog.scm", "./prog", "./prog.c"},
      {"../src.old/prog.scm", "../src.old/prog", "../src.old/prog.c"},
      {"a..scm", "a.", "a..c"},
      {"scm", "", ".c"},
      {".scm", "", ".c"},
  };
  for (const auto& c : cases) {
    // Only the last extension goes: "a.b.scm" gives "a.b", and dots in directory names stay. Both
    // "scm" and ".scm" leave an empty base, hence the C file ".c".
    std::string_view base = find_base(c.path);
    EXPECT_EQ(base, c.base) << c.path;
    EXPECT_EQ(c_file_name(base), c.c_file) << c.path;
  }
}

TEST(SourceNames, FindBaseFailures) {
  Session session;
  // The ending must match exactly, so capitals or a trailing blank fail, and the report quotes the
  // whole path.
  for (std::string path : {"prog.SCM", "prog.scm.bak", "prog", "prog.", "", "-v", "prog.scm "}) {
    auto r = outcome_of([&](Console&) { find_base(path); });
    EXPECT_EQ(r.out, fatal_text("find-base", "\"" + path + "\"")) << path;
    EXPECT_EQ(r.status, 1);
  }
}

TEST(SourceReading, PreludeFormsFirstSourceReadFirst) {
  testing::RunDir dir;
  dir.write("self/selfmac.scm", "(p1) (p2)");
  dir.write("prog.scm", "(s1) (include \"inc.scm\") (s3)");
  dir.write("inc.scm", "(s2)");
  testing::InDir in(dir.path());
  Session session;
  Context context;
  const Sexp* program = nullptr;
  auto r = outcome_of([&](Console& c) { program = read_program(c, context, "prog.scm"); });
  // The program file is read before the prelude, as the reading lines show, yet the prelude's
  // forms must stand first in the result.
  EXPECT_EQ(r.out,
            "reading file \"prog.scm\"\nreading file \"inc.scm\"\nreading file \"self/selfmac.scm\"\n#u\n");
  // The pointer is still null if the run failed, so stop before following it.
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(program->is(SexpKind::List));
  std::vector<std::string_view> heads;
  for (const Sexp* form : each(program->items)) heads.push_back(form->items->head->sym->name);
  EXPECT_EQ(heads, (std::vector<std::string_view>{"p1", "p2", "s1", "s2", "s3"}));
}

TEST(SourceReading, EmptySourceGivesThePreludeAlone) {
  testing::RunDir dir;
  dir.write("self/selfmac.scm", "(p1)");
  dir.write("prog.scm", "");
  testing::InDir in(dir.path());
  Session session;
  Context context;
  const Sexp* program = nullptr;
  outcome_of([&](Console& c) { program = read_program(c, context, "prog.scm"); });
  ASSERT_NE(program, nullptr);
  // With no forms of its own the program is just (p1).
  EXPECT_EQ(length(program->items), 1u);
}

}  // namespace
}  // namespace ombrel
