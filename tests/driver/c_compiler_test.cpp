/*
 * Tests the last stage of a run: the C compiler command is put together, echoed and executed, and
 * its exit code decides how the run ends. The command line and the decoding of exit codes are
 * tested directly. The remaining tests go through end_of_run, which writes a small C file in a run
 * directory and captures file descriptor 1, so the console's text and the command's own output are
 * checked in their real order. CC, CFLAGS and PATH are set through EnvVars before each such run.
 */
#include <gtest/gtest.h>

#include "core/fatal.h"
#include "driver/c_compiler.h"
#include "state/globals.h"
#include "tests/support/outcome.h"
#include "run_dir.h"

namespace ombrel {
namespace {

using testing::EnvVars;
using testing::fatal_text;
using testing::outcome_of;

// The compiler, its flags, "-O" or nothing, and the extra flags are joined by single blanks, and
// empty parts keep theirs. With "-I. ", no -O and no extra flags, four blanks therefore stand
// before prog.c: one from the flags and three separators.
TEST(CCompilerCommand, Parts) {
  struct Case {
    std::string_view cc, cflags;
    bool optimise;
    std::string_view extra, base;
    std::string want;
  } cases[] = {
      {"gcc", "-I. ", false, "", "prog", "gcc -I.    prog.c -o prog"},
      {"gcc", "-I. ", true, "", "prog", "gcc -I.  -O  prog.c -o prog"},
      {"gcc", "-I. ", true, "-g", "prog", "gcc -I.  -O -g prog.c -o prog"},
      {"gcc", "-I. ", true, "-g -Wall", "prog", "gcc -I.  -O -g -Wall prog.c -o prog"},
      {"gcc", "-Wall", false, "", "prog", "gcc -Wall   prog.c -o prog"},
      {"ccache gcc -m64", "-I. ", false, "", "prog", "ccache gcc -m64 -I.    prog.c -o prog"},
      {"gcc", "-I. ", false, "", "dir/prog", "gcc -I.    dir/prog.c -o dir/prog"},
      {"gcc", "-I. ", false, "", "../a-b_c.d/P9", "gcc -I.    ../a-b_c.d/P9.c -o ../a-b_c.d/P9"},
      {"gcc", "-I. ", false, "", "", "gcc -I.    .c -o "},
      {"gcc", "-I. ", false, "", "my prog", "gcc -I.    'my prog'.c -o 'my prog'"},
      {"gcc", "-I. ", false, "", "it's", "gcc -I.    'it'\\''s'.c -o 'it'\\''s'"},
      {"gcc", "-I. ", false, "", "a$b;c", "gcc -I.    'a$b;c'.c -o 'a$b;c'"},
      // A leading "-" would make an option of the name: it becomes a path, quoted or not.
      {"gcc", "-I. ", false, "", "-x", "gcc -I.    ./-x.c -o ./-x"},
      {"gcc", "-I. ", false, "", "-fplugin=evil", "gcc -I.    './-fplugin=evil'.c -o './-fplugin=evil'"},
      {"gcc", "-I. ", false, "", "-ofoo", "gcc -I.    ./-ofoo.c -o ./-ofoo"},
      {"gcc", "-I. ", false, "", "-", "gcc -I.    ./-.c -o ./-"},
      {"gcc", "-I. ", false, "", "-my prog", "gcc -I.    './-my prog'.c -o './-my prog'"},
      {"gcc", "-I. ", false, "", "dir/-x", "gcc -I.    dir/-x.c -o dir/-x"},
      {"gcc", "-I. ", false, "", "x-", "gcc -I.    x-.c -o x-"},
  };
  for (const auto& c : cases) {
    Options o;
    o.optimise = c.optimise;
    o.extra_c_flags = c.extra;
    // Only the base name is quoted, with the .c suffix left outside the quotes. The compiler and
    // the flags go in as they are, so "ccache gcc -m64" still splits into words in the shell. A
    // single quote closes the quoted text, is escaped, and opens it again.
    EXPECT_EQ(c_compiler_command(c.cc, c.cflags, o, c.base), c.want);
  }
}

// Takes the value std::system returns. Its -1, for a command that could not be started, passes
// through unchanged; a shell killed by signal 9 gives 128 + 9 = 137.
TEST(CCompilerCommand, ExitCodes) {
  EXPECT_EQ(command_exit_code(-1), -1);
  EXPECT_EQ(command_exit_code(std::system("exit 0")), 0);
  EXPECT_EQ(command_exit_code(std::system("exit 3")), 3);
  EXPECT_EQ(command_exit_code(std::system("kill -9 $$")), 128 + 9);
}

const char* const kArgs[] = {"ombrelc", "prog.scm"};

struct EndOfRun {
  std::string stdout_text;  // what reached file descriptor 1, the command's output included
  int status;
};

// The end of a run in a run directory, with the console going to file descriptor 1 as in a real run.
EndOfRun end_of_run(const testing::RunDir& dir, const Options& options, std::string_view base) {
  // Entered first because the C file and the command use relative names, which must land in the
  // run directory.
  testing::InDir in(dir.path());
  Session session;
  Globals g(2, kArgs);
  // The command is a separate process that inherits file descriptor 1, so the descriptor itself
  // has to be redirected; capturing the console alone would miss the command's output.
  testing::StdoutToFile redirect(dir / "stdout.txt");
  int status;
  {
    // The inner scope ends the console before the redirected output is collected below.
    Console console;
    std::string ticks;
    status = run_to_end(
        console,
        [&](Console& c) {
          OutputFile out(std::string(base) + ".c");
          out.write_string("int x;");
          finish_run(c, options, out, base);
        },
        &ticks);
  }
  return {redirect.finish(), status};
}

TEST(EndOfRun, NoCompileReadsNeitherVariable) {
  testing::RunDir dir;
  // Were either variable used, its text would show up in the captured output.
  EnvVars env({{"CC", "echo CC-WAS-READ"}, {"CFLAGS", "CFLAGS-WAS-READ"}});
  Options o;
  o.no_compile = true;
  EndOfRun r = end_of_run(dir, o, "prog");
  EXPECT_EQ(r.stdout_text, "done.\n#u\n");
  EXPECT_EQ(r.status, 14);
  EXPECT_EQ(dir.read("prog.c"), "  int x;\n");
}

TEST(EndOfRun, CommandEchoedBeforeItsOutput) {
  testing::RunDir dir;
  EnvVars env({{"CC", "echo from-cc"}, {"CFLAGS", "-DX=1"}});
  Options o;
  o.optimise = true;
  o.extra_c_flags = "-g  -Wall";
  EndOfRun r = end_of_run(dir, o, "my prog");
  // The echoed line keeps the quotes and the double blank of the extra flags. The shell then
  // splits the words, so echo prints them with single blanks and the base name without quotes.
  EXPECT_EQ(r.stdout_text,
            "done.\ncompiling...\nsystem: echo from-cc -DX=1 -O -g  -Wall 'my prog'.c -o 'my prog'\n"
            "from-cc -DX=1 -O -g -Wall my prog.c -o my prog\n#u\n");
  EXPECT_EQ(r.status, 14);
}

// The C compiler gets the C file and the executable of a name like -x.scm as paths, not as options.
TEST(EndOfRun, BaseNameStartingWithADashArrivesAsAPath) {
  testing::RunDir dir;
  // printf repeats its format for each argument, so the brackets show the exact words the shell
  // passes on.
  EnvVars env({{"CC", "printf '[%s]'"}, {"CFLAGS", std::nullopt}});
  EndOfRun r = end_of_run(dir, Options{}, "-x");
  EXPECT_EQ(r.stdout_text, "done.\ncompiling...\nsystem: printf '[%s]' -I.    ./-x.c -o ./-x\n"
                           "[-I.][./-x.c][-o][./-x]#u\n");
  EXPECT_EQ(dir.read("-x.c"), "  int x;\n");
}

// An empty CC and an unset CFLAGS both fall back to the defaults, gcc and "-I. ".
TEST(EndOfRun, DefaultsWhenUnsetOrEmpty) {
  testing::RunDir dir;
  // The command itself is harmless: a PATH without gcc makes the shell answer 127.
  EnvVars env({{"CC", ""}, {"CFLAGS", std::nullopt}, {"PATH", "/nonexistent"}});
  EndOfRun r = end_of_run(dir, Options{}, "prog");
  EXPECT_TRUE(r.stdout_text.starts_with("done.\ncompiling...\nsystem: gcc -I.    prog.c -o prog\n"));
  EXPECT_TRUE(r.stdout_text.ends_with(fatal_text("C compiler failed with exit status", "127")));
}

TEST(EndOfRun, FailingCompilerEndsTheRunWithItsCode) {
  testing::RunDir dir;
  struct Case {
    std::string cc;
    std::string code;
    int status;
  } cases[] = {
      {"false", "1", 3},
      {"sh -c 'exit 7'", "7", 15},
  };
  // The message carries the compiler's own exit code, but the run ends with a different status:
  // code 1 gives 3 and code 7 gives 15.
  for (const auto& c : cases) {
    EnvVars env({{"CC", c.cc}, {"CFLAGS", std::nullopt}});
    EndOfRun r = end_of_run(dir, Options{}, "prog");
    EXPECT_EQ(r.stdout_text, "done.\ncompiling...\nsystem: " + c.cc + " -I.    prog.c -o prog\n" +
                                 fatal_text("C compiler failed with exit status", c.code));
    EXPECT_EQ(r.status, c.status);
  }
}

}  // namespace
}  // namespace ombrel
