/*
 * Tests the way the generated C file comes about. OutputFile keeps an indentation level and
 * refuses to open a runtime file; split_template cuts header.c after its two marker lines;
 * write_c_file lays out includes, verbatim text, the three template parts and the output of the
 * back-end writers. The assembly tests pass in fake writers that record the level at which they
 * are called, so both the order of the calls and the level handed from one to the next are
 * checked. header.c is looked up in the current directory, so tests that read it enter a suitable
 * directory first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "driver/c_file.h"
#include "state/output_file.h"
#include "tests/support/outcome.h"
#include "run_dir.h"

namespace ombrel {
namespace {

using testing::fatal_text;
using testing::outcome_of;

TEST(OutputFile, IndentationRules) {
  testing::RunDir dir;
  Session session;
  const std::string path = (dir / "out.c").string();
  {
    // The level starts at 1 and each level is worth two blanks. write_string indents the start of
    // its text, not the lines inside it, and adds a newline: "a\nb" at level 2 gives "    a\nb\n".
    // An empty string still gets its indentation, and levels 0 and -1 give none.
    OutputFile out(path);
    EXPECT_EQ(out.level(), 1);
    out.write_string("x");
    out.write_string("");
    EXPECT_EQ(out.indent(), 2);
    out.write_string("a\nb");
    EXPECT_EQ(out.dedent(), 1);
    EXPECT_EQ(out.dedent(), 0);
    out.write_string("top");
    EXPECT_EQ(out.dedent(), -1);
    out.write_string("below");
    EXPECT_EQ(out.copy(""), 0);
    // copy adds neither indentation nor newline and returns the number of characters written. The
    // next write_string therefore carries on in the same line, which gives "raw morez".
    EXPECT_EQ(out.copy("raw"), 3);
    out.copy(" more");
    EXPECT_EQ(out.indent(), 0);
    out.write_string("z");
    out.close_file();
  }
  EXPECT_EQ(dir.read("out.c"), "  x\n  \n    a\nb\ntop\nbelow\nraw morez\n");
}

TEST(OutputFile, TruncatesWithMode0644) {
  testing::RunDir dir;
  Session session;
  // Longer than the new content, so any bytes left from it would show after "  new".
  dir.write("out.c", "an older and much longer file\n");
  // The mask belongs to the whole process and limits the mode of new files. It is fixed here so
  // that the expected 0644 does not depend on the caller, and put back afterwards for later tests.
  const mode_t mask = umask(022);
  {
    OutputFile out((dir / "out.c").string());
    out.write_string("new");
    out.close_file();
    OutputFile fresh((dir / "fresh.c").string());
    fresh.close_file();
  }
  umask(mask);
  EXPECT_EQ(dir.read("out.c"), "  new\n");
  struct stat st;
  ASSERT_EQ(stat((dir / "fresh.c").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(OutputFile, FailuresEndTheRun) {
  Session session;
  auto r = outcome_of([](Console&) {
    // This device can be opened but refuses writes for lack of space, so the failure arises in
    // writing and not in opening.
    OutputFile out("/dev/full");
    out.write_string("int x;");
  });
  EXPECT_EQ(r.out, fatal_text("write() failed", "\"/dev/full\""));
  r = outcome_of([](Console&) { OutputFile out("no-such-dir/prog.c"); });
  // The report of a failed open shows the path with its terminating zero byte; the one for a
  // failed write does not.
  EXPECT_EQ(r.out, fatal_text("open() failed", "\"no-such-dir/prog.c\\0x00\""));
}

// A run directory whose runtime files are links into its own runtime/ folder, as in the project root
// (never the real runtime: a failing test must not be able to empty it).
void lay_out_runtime(const testing::RunDir& dir) {
  for (const char* f : {"header.c", "zolt.h", "gc.c", "rdtsc.h"}) {
    dir.write(std::string("runtime/") + f, std::string("runtime file ") + f + "\n");
    // The link's target is relative to the directory that holds the link, so dir/header.c leads to
    // dir/runtime/header.c.
    std::filesystem::create_symlink(std::filesystem::path("runtime") / f, dir / f);
  }
}

TEST(OutputFile, NeverARuntimeFile) {
  testing::RunDir dir({.template_links = false, .prelude = false});
  lay_out_runtime(dir);
  std::filesystem::create_directory(dir / "elsewhere");
  // other.c is a symbolic link and hard.c a second name for the same file, so comparing names
  // would not recognise either as a runtime file.
  std::filesystem::create_symlink("runtime/zolt.h", dir / "other.c");
  std::filesystem::create_hard_link(dir / "runtime" / "rdtsc.h", dir / "hard.c");
  // The target does not exist yet: the write below has to create it through the link and leave the
  // link in place.
  std::filesystem::create_symlink("elsewhere/prog.c", dir / "prog.c");
  testing::InDir in(dir.path());
  Session session;
  for (const char* path : {"header.c", "gc.c", "./zolt.h", "runtime/rdtsc.h", "other.c", "hard.c"}) {
    auto r = outcome_of([&](Console&) { OutputFile out(path); });
    EXPECT_EQ(r.out, fatal_text("C file is a runtime file", "\"" + std::string(path) + "\""));
  }
  // Unchanged contents show that the refusal comes before the file is truncated.
  for (const char* f : {"header.c", "zolt.h", "gc.c", "rdtsc.h"})
    EXPECT_EQ(dir.read(std::string("runtime/") + f), std::string("runtime file ") + f + "\n");
  // Any other link is written through, as before.
  {
    OutputFile out("prog.c");
    out.write_string("int x;");
    out.close_file();
  }
  EXPECT_EQ(dir.read("elsewhere/prog.c"), "  int x;\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "prog.c"));
}

const std::string kM1 = "// CONSTRUCTED LITERALS //\n";
const std::string kM2 = "// REGISTER_DECLARATIONS //\n";

// Each cut falls after the newline that ends a marker, so parts 0 and 1 end with their markers and
// the three parts joined give the text back. When the second marker ends the text, part 2 is
// empty.
TEST(Template, Cuts) {
  Session session;
  struct Case {
    std::string text, p0, p1, p2;
  } cases[] = {
      {"A\n" + kM1 + "B\n" + kM2 + "C\n", "A\n" + kM1, "B\n" + kM2, "C\n"},
      {kM1 + kM2, kM1, kM2, ""},
      // The first occurrence decides; a second one goes with its part.
      {"A\n" + kM1 + kM1 + kM2 + "C" + kM2, "A\n" + kM1, kM1 + kM2, "C" + kM2},
      // Blanks before the marker on its line: found all the same, cut after its newline.
      {"A\n  " + kM1 + "B\n" + kM2 + "C", "A\n  " + kM1, "B\n" + kM2, "C"},
  };
  for (const auto& c : cases) {
    TemplateParts t = split_template(c.text);
    EXPECT_EQ(t.part0, c.p0);
    EXPECT_EQ(t.part1, c.p1);
    EXPECT_EQ(t.part2, c.p2);
  }
}

TEST(Template, MissingOrMisplacedMarkers) {
  Session session;
  struct Case {
    // The offsets of the literals marker and the register marker, -1 for one not found. The
    // newline belongs to the marker, so a literals line without one does not count, though its 26
    // characters still move the other marker to 26. In the last row both are found, but 29 comes
    // after 0, and the wrong order is an error too.
    std::string text, positions;
  } cases[] = {
      {"nothing here\n", "{u1 -1 -1}"},
      {"AB" + kM2, "{u1 -1 2}"},
      {"AB" + kM1, "{u1 2 -1}"},
      {"// CONSTRUCTED LITERALS //" + kM2, "{u1 -1 26}"},
      {kM2 + "x" + kM1, "{u1 29 0}"},
  };
  for (const auto& c : cases) {
    auto r = outcome_of([&](Console&) { split_template(c.text); });
    EXPECT_EQ(r.out, fatal_text("template strings not found in header.c?", c.positions));
    EXPECT_EQ(r.status, 1);
  }
}

TEST(Template, TheRuntimeTemplateHasBothMarkersInOrder) {
  Session session;
  testing::InDir in(OMBREL_SOURCE_ROOT);
  TemplateParts t = read_template();
  EXPECT_TRUE(t.part0.ends_with(kM1));
  EXPECT_TRUE(t.part1.ends_with(kM2));
  // Joining the parts must give the file back byte for byte, so nothing is lost or doubled at the
  // cuts.
  EXPECT_EQ(std::string(t.part0) + std::string(t.part1) + std::string(t.part2),
            testing::read_text(std::string(OMBREL_SOURCE_ROOT) + "/header.c"));
}

// Back-end writers that keep to the level changes of the real ones and say when they ran.
CWriters fake_writers(std::vector<std::string>& calls) {
  return {
      [&calls](OutputFile& out, const Context&) {
        calls.push_back("constructed@" + std::to_string(out.level()));
        // Goes down to level 0 for a declaration at file scope and back up, so the next writer
        // finds the level unchanged.
        out.dedent();
        out.write_string("static int constant0;");
        out.indent();
      },
      [&calls](OutputFile& out, const Context&) {
        calls.push_back("registers@" + std::to_string(out.level()));
        out.write_string("register object * r0;");
      },
      [&calls](OutputFile& out, const Context&, const Insn* root) {
        calls.push_back("program@" + std::to_string(out.level()) + (root ? "" : " without root"));
        out.write_string("BODY;");
        out.write_string("Lreturn:");
        out.write_string("return (zolt_int) result;");
        // Closes the function body: the brace stands at level 0, and the level stays there for
        // whatever follows.
        out.dedent();
        out.write_string("}");
      },
      [&calls](OutputFile& out, const Context&) {
        calls.push_back("lookup_field@" + std::to_string(out.level()));
        out.write_string("static int lookup_field (int tag, int label)");
      },
  };
}

const std::string kTemplate = "/* part 0 */\n" + kM1 + "/* part 1 */\n" + kM2 + "/* part 2 */\n";

// Includes and verbatim texts come first, then each template part followed by its writer:
// constructed literals after part 0, register declarations after part 1, the program after part 2.
// The lookup_field writer runs last and only when the context has record types. Template parts are
// copied without indentation, while includes and the first line of each verbatim text are indented
// at level 1.
TEST(CFileAssembly, OrderAndLevels) {
  testing::RunDir dir({.template_links = false, .prelude = false});
  dir.write("header.c", kTemplate);
  testing::InDir in(dir.path());
  Session session;
  // The fake program writer only tests root for null, so a non-null address is enough here.
  const Insn* root = reinterpret_cast<const Insn*>(&kTemplate);

  struct Case {
    bool includes, records;
    std::vector<std::string> calls;
    std::string file;
  } cases[] = {
      {false, false, {"constructed@1", "registers@1", "program@1"},
       "/* part 0 */\n" + kM1 + "static int constant0;\n/* part 1 */\n" + kM2 +
           "  register object * r0;\n/* part 2 */\n  BODY;\n  Lreturn:\n  return (zolt_int) result;\n}\n"},
      {true, true, {"constructed@1", "registers@1", "program@1", "lookup_field@0"},
       "  #include <a>\n  #include <b.h>\n  #include <\"c\">\n  int v1;\n  /* two\nlines */\n"
       "/* part 0 */\n" + kM1 + "static int constant0;\n/* part 1 */\n" + kM2 +
           "  register object * r0;\n/* part 2 */\n  BODY;\n  Lreturn:\n  return (zolt_int) result;\n}\n"
           "static int lookup_field (int tag, int label)\n"},
  };
  for (const auto& c : cases) {
    Context context;
    if (c.includes) {
      // Newest first, as the transformer keeps them.
      for (std::string_view name : {"a", "b.h", "\"c\""}) context.c_includes = cons(name, context.c_includes);
      // Consing leaves the newest entry at the head, while the expected file shows the oldest
      // first, so the writer has to reverse both lists. Include names are put between angle
      // brackets as they are, even one with quotes.
      for (std::string_view text : {"int v1;", "/* two\nlines */"}) context.c_verbatims = cons(text, context.c_verbatims);
    }
    if (c.records)
      context.record_types = cons(Pair<List<const Symbol*>, std::int64_t>{cons(intern("x"), List<const Symbol*>{nullptr}), 0},
                                  context.record_types);
    std::vector<std::string> calls;
    {
      OutputFile out("prog.c");
      write_c_file(out, context, root, fake_writers(calls));
      // The program writer's dedent takes the level from 1 to 0 and nothing raises it again.
      EXPECT_EQ(out.level(), 0);
      out.close_file();
    }
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(dir.read("prog.c"), c.file);
  }
}

// The includes and verbatim texts are written before the template is read, so they remain in the
// file when header.c is absent or lacks its markers. The failure comes before any back-end writer
// is called.
TEST(CFileAssembly, BadTemplateLeavesOnlyIncludesAndVerbatims) {
  struct Case {
    std::optional<std::string> header;
    std::string report;
  } cases[] = {
      {std::nullopt, fatal_text("open() failed", "\"header.c\\0x00\"")},
      {"/* no markers */\n", fatal_text("template strings not found in header.c?", "{u1 -1 -1}")},
  };
  for (const auto& c : cases) {
    testing::RunDir dir({.template_links = false, .prelude = false});
    if (c.header) dir.write("header.c", *c.header);
    testing::InDir in(dir.path());
    Session session;
    Context context;
    context.c_includes = cons(std::string_view("stdio.h"), context.c_includes);
    context.c_verbatims = cons(std::string_view("int v;"), context.c_verbatims);
    std::vector<std::string> calls;
    auto r = outcome_of([&](Console&) {
      OutputFile out("prog.c");
      write_c_file(out, context, nullptr, fake_writers(calls));
    });
    EXPECT_EQ(r.out, c.report);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(dir.read("prog.c"), "  #include <stdio.h>\n  int v;\n");
  }
}

TEST(CFileAssembly, TemplateWithoutFinalNewline) {
  testing::RunDir dir({.template_links = false, .prelude = false});
  dir.write("header.c", kM1 + kM2 + "  start();");
  testing::InDir in(dir.path());
  Session session;
  Context context;
  std::vector<std::string> calls;
  {
    OutputFile out("prog.c");
    write_c_file(out, context, nullptr, fake_writers(calls));
    out.close_file();
  }
  // Part 2 ends without a newline, so the program's first line joins it. write_string adds its two
  // blanks without regard to the column, which gives "  start();  BODY;".
  EXPECT_TRUE(dir.read("prog.c").ends_with(kM2 + "  register object * r0;\n  start();  BODY;\n"
                                                  "  Lreturn:\n  return (zolt_int) result;\n}\n"));
}

}  // namespace
}  // namespace ombrel
