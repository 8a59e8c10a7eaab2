// Whole runs: the ombrelc executable as a process from a run directory, and in-process runs.
#include <gtest/gtest.h>

#include "driver/driver.h"
#include "tests/support/outcome.h"
#include "run_dir.h"

namespace ombrel {
namespace {

using testing::fatal_text;
using testing::RunDir;

testing::ProcessResult ombrelc(const RunDir& dir, const std::vector<std::string>& args) {
  return testing::run_process(OMBRELC_PATH, args, dir.path());
}

const std::string kUsage = fatal_text("", "\"Usage: compile <ombrel-src-file>\"");

TEST(Run, NoArgumentReportsUsageTwice) {
  RunDir dir;
  auto r = ombrelc(dir, {});
  EXPECT_EQ(r.out, kUsage);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("{total ticks: ")) << r.err;
  EXPECT_TRUE(r.err.ends_with(" gc ticks: 0}\n")) << r.err;
}

TEST(Run, FindBaseFailsBeforeAnythingIsRead) {
  RunDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string path;
  } cases[] = {
      {{"prog.SCM"}, "prog.SCM"},
      {{"prog"}, "prog"},
      {{"prog.scm.bak"}, "prog.scm.bak"},
      {{""}, ""},
      {{"-v", "prog.scm"}, "-v"},
      {{"-c", "-O"}, "-c"},
  };
  for (const auto& c : cases) {
    if (!c.path.empty()) dir.write(c.path, "(define x 1)\n");
    auto r = ombrelc(dir, c.args);
    EXPECT_EQ(r.out, fatal_text("find-base", "\"" + c.path + "\"")) << c.path;
    EXPECT_EQ(r.status, 1);
  }
}

TEST(Run, MissingPreludeAfterTheWholeSource) {
  RunDir dir({.template_links = true, .prelude = false});
  dir.write("prog.scm", "(include \"a.scm\")\n(define z 3)\n(include \"c.scm\")\n");
  dir.write("a.scm", "(define x 1)\n(include \"sub/b.scm\")\n");
  dir.write("sub/b.scm", "(define y 2)\n");
  dir.write("c.scm", "");
  auto r = ombrelc(dir, {"prog.scm", "-v"});
  EXPECT_EQ(r.out,
            "reading file \"prog.scm\"\n"
            "reading file \"a.scm\"\n"
            "reading file \"sub/b.scm\"\n"
            "reading file \"c.scm\"\n"
            "reading file \"self/selfmac.scm\"\n" +
                fatal_text("open() failed", "\"self/selfmac.scm\\0x00\""));
  EXPECT_EQ(r.status, 1);
}

TEST(Run, MissingSource) {
  RunDir dir;
  auto r = ombrelc(dir, {"a.b.scm"});
  EXPECT_EQ(r.out, "reading file \"a.b.scm\"\n" + fatal_text("open() failed", "\"a.b.scm\\0x00\""));
}

TEST(Run, AFailedRunLeavesTheOldCFileAlone) {
  RunDir dir;
  dir.write("prog.scm", "(define x\n");
  dir.write("prog.c", "old C file\n");
  auto r = ombrelc(dir, {"prog.scm"});
  EXPECT_NE(r.status, 14);
  EXPECT_TRUE(r.out.starts_with("reading file \"prog.scm\"\n"));
  EXPECT_EQ(dir.read("prog.c"), "old C file\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "prog"));
}

TEST(Run, TwoRunsInOneProcessGiveTheSameOutput) {
  RunDir dir;
  dir.write("prog.scm", "(define (f x) x)\n(f 1)\n");
  testing::InDir in(dir.path());
  const char* argv[] = {"ombrelc", "prog.scm", "-v"};
  std::string outputs[2];
  int statuses[2];
  for (int i = 0; i < 2; ++i) {
    Console console;
    console.capture();
    std::string ticks;
    statuses[i] = run_compiler(console, 3, argv, &ticks);
    outputs[i] = console.captured();
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_EQ(statuses[0], statuses[1]);
  EXPECT_TRUE(outputs[0].starts_with("reading file \"prog.scm\"\nreading file \"self/selfmac.scm\"\n"));
}

TEST(Run, InProcessUsage) {
  const char* argv[] = {"ombrelc"};
  Console console;
  console.capture();
  std::string ticks;
  EXPECT_EQ(run_compiler(console, 1, argv, &ticks), 1);
  EXPECT_EQ(console.captured(), kUsage);
}

}  // namespace
}  // namespace ombrel
