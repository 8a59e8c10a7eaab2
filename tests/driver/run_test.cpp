// Whole runs: the ombrelc executable as a process from a run directory, and in-process runs.
#include <gtest/gtest.h>

#include "backend/backend_globals.h"
#include "core/fatal.h"
#include "front/sexp_print.h"
#include "driver/driver.h"
#include "tests/support/outcome.h"
#include "run_dir.h"

namespace ombrel {
namespace {

using testing::EnvVars;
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

TEST(Run, FlagsAnywhereAfterTheSourcePath) {
  RunDir dir;
  // A program the transformer rejects, so that the verbose listings do not come into it.
  dir.write("prog.scm", "(define x 1)\n");
  const std::string stop = "reading file \"prog.scm\"\nreading file \"self/selfmac.scm\"\n" +
                           fatal_text("", "\"empty BEGIN\"");
  const std::vector<std::string> cases[] = {
      {"prog.scm"},
      {"prog.scm", "-f"},
      {"prog.scm", "-v", "-f"},
      {"prog.scm", "-f", "-O", "-c"},
      {"prog.scm", "-f", "a", "-f", "b"},
      {"prog.scm", "-Ov", "-f-g", "--v", "other.scm"},
      {"prog.scm", "-O", "-v", "-c", "-f", "-g -Wall"},
  };
  for (const auto& args : cases) {
    auto r = ombrelc(dir, args);
    EXPECT_EQ(r.out, stop) << args.size();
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

// The address sanitizer reserves more address space than the limit below allows.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAsan = true;
#else
constexpr bool kAsan = false;
#endif

// Nesting ends the run whole, with the report of the depth the stack could not hold, or with the report
// of memory running out: never with a signal. How many levels a stack holds depends on the build's frame
// sizes, so only depths with a wide margin on every build type must be read whole; under the default
// limits every pass after the reader copes with them too.
TEST(Run, DeepNesting) {
  RunDir dir;
  struct Case {
    int levels;
    rlim_t address_space;  // 0: the limits the test runs with
    bool fits;
  } cases[] = {
      {100000, 0, true},
      {40000, 70000 * 1024, true},
      {2000000, 70000 * 1024, false},
      {2000000, 1000000 * 1024, false},
  };
  const std::string reading = "reading file \"deep.scm\"\n";
  const std::string halting = "\n***\nRuntime Error, halting: ";
  const std::string deep = "\nnesting too deep " + halting;
  const std::string out_of_memory = fatal_text("", "\"out of memory\"");
  for (const auto& c : cases) {
    if (c.address_space && kAsan) continue;
    SCOPED_TRACE(std::to_string(c.levels) + " levels under " + std::to_string(c.address_space));
    // A program the later passes take whole: a sanitizer cannot follow a fatal report thrown from deep
    // inside a walk, and the innermost () would be one.
    dir.write("deep.scm", "(define (f) f)\n" + std::string(c.levels, '(') + "f" + std::string(c.levels, ')') + "\n");
    std::vector<testing::ResourceLimit> limits;
    if (c.address_space) limits.push_back({RLIMIT_AS, c.address_space});
    // -c: the C compiler would take minutes over the file of the deepest case.
    auto r = testing::run_process(OMBRELC_PATH, {"deep.scm", "-c"}, dir.path(), limits);
    ASSERT_NE(r.status, -1) << "ended by a signal\n" << r.out;
    EXPECT_EQ(r.out.rfind(reading, 0), 0u) << r.out;
    const std::size_t report = r.out.find(halting);
    if (const std::size_t at = r.out.find(deep); at != std::string::npos) {
      const std::size_t from = at + deep.size();
      const std::string depth = r.out.substr(from, r.out.find('\n', from) - from);
      EXPECT_EQ(r.out.substr(at), fatal_text("nesting too deep", depth));
      EXPECT_EQ(r.status, exit_status_of(std::int64_t{std::stoll(depth)}));
    } else if (report != std::string::npos) {
      EXPECT_EQ(r.out.substr(report), out_of_memory);
      EXPECT_EQ(r.status, 1);
    } else {
      EXPECT_EQ(r.status, 14) << r.out;
    }
    if (c.fits) {
      EXPECT_EQ(r.out.rfind(reading + "reading file \"self/selfmac.scm\"\n", 0), 0u) << r.out;
      if (!c.address_space) {
        EXPECT_EQ(report, std::string::npos) << r.out;
      }
    }
  }
}

// Sixteen million levels fit a machine with some 8 GiB to spare; the run takes several seconds and about
// 4.5 GB, too much for the suite. Run by hand:
//   driver_test --gtest_also_run_disabled_tests --gtest_filter=Run.DISABLED_SixteenMillionLevels
TEST(Run, DISABLED_SixteenMillionLevels) {
  RunDir dir;
  constexpr int kLevels = 16000000;
  dir.write("deep.scm", std::string(kLevels, '(') + std::string(kLevels, ')') + "\n");
  auto r = testing::run_process(OMBRELC_PATH, {"deep.scm", "-c"}, dir.path());
  EXPECT_EQ(r.out.rfind("reading file \"deep.scm\"\nreading file \"self/selfmac.scm\"\n", 0), 0u);
  EXPECT_EQ(r.out.find("nesting too deep"), std::string::npos);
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

// Stand-ins for the passes and the back end: each does the least its place in the run needs and draws
// on the run's counters, so that a whole run can be followed to its end. The listing shows the node
// counter, which the driver's empty sequence after the second round has advanced to 1.
Stages whole_run_stages() {
  static const char tree_storage = 0, insn_storage = 0;
  Node* const tree = reinterpret_cast<Node*>(const_cast<char*>(&tree_storage));
  Stages s;
  s.passes = {
      [](Console&, Context& context, SpecialFormTable, const Sexp* program) {
        context.c_includes = cons(std::string_view("stdio.h"), context.c_includes);
        return program;
      },
      [tree](const Sexp*) { return tree; },
      [](const Node*) { return List<const Symbol*>{nullptr}; },
      [](Node* t) { return t; },
      [](Node*) {},
      [](const Node*) {},
      [](Console& c, Context&, Node* t) {
        c << "simpleopt: 0\n";
        return t;
      },
      [](Node*) { return true; },
      [](Context&, Node*) {},
      [](const DependencyGraph*) {
        return list_from(std::vector<List<const Symbol*>>{list_from(std::vector<const Symbol*>{sym::top})});
      },
      [](Console& c, const Node*) {
        c << "\n     " + std::to_string(globals().node_id_counter.get()) + "    1      literal : ?\n";
      },
      [](Console&, Context&, Node*) {},
      [](Console&, Context& context, Node*) {
        globals().node_id_counter.inc();
        context.symbol_literals = alist_entry(intern("hello"), std::int64_t{0}, context.symbol_literals);
        context.registers.allocate(nullptr);
        return reinterpret_cast<const Insn*>(&insn_storage);
      },
  };
  s.printers = {
      [](Console& c, const Insn*, int depth) { c << "\n" + std::string(2 * depth, ' ') + "ret r0"; },
      [](Console&, const Datatype*) { ADD_FAILURE() << "no datatypes in this run"; },
  };
  s.writers = {
      [](OutputFile& out, const Context&) {
        out.dedent();
        out.write_string("static int constant0;");
        out.indent();
      },
      [](OutputFile& out, const Context& context) {
        out.write_string("register object * r" + std::to_string(context.registers.get_max()) + ";");
      },
      [](OutputFile& out, const Context&, const Insn*) {
        out.write_string(std::string("goto ") + std::string(backend_globals().new_label()) + ";");
        out.write_string("Lreturn:");
        out.write_string("return (zolt_int) result;");
        out.dedent();
        out.write_string("}");
      },
      [](OutputFile&, const Context&) { ADD_FAILURE() << "no record types in this run"; },
  };
  return s;
}

const std::string kRunTemplate =
    "/* part 0 */\n// CONSTRUCTED LITERALS //\n/* part 1 */\n// REGISTER_DECLARATIONS //\n/* part 2 */\n";
const std::string kRunCFile =
    "  #include <stdio.h>\n/* part 0 */\n// CONSTRUCTED LITERALS //\nstatic int constant0;\n/* part 1 */\n"
    "// REGISTER_DECLARATIONS //\n  register object * r0;\n/* part 2 */\n  goto L0;\n  Lreturn:\n"
    "  return (zolt_int) result;\n}\n";

struct WholeRun {
  std::string out;
  int status;
  std::string c_file;
};

WholeRun whole_run(const RunDir& dir, std::vector<const char*> args, const Stages& stages = whole_run_stages()) {
  testing::InDir in(dir.path());
  args.insert(args.begin(), "ombrelc");
  Console console;
  console.capture();
  std::string ticks;
  const int status = run_compiler(console, static_cast<int>(args.size()), args.data(), &ticks, stages);
  return {console.captured(), status, std::filesystem::exists(dir / "prog.c") ? dir.read("prog.c") : "(none)"};
}

const std::string kReading = "reading file \"prog.scm\"\nreading file \"self/selfmac.scm\"\n";
const std::string kQuietPasses = "simpleopt: 0\nsimpleopt: 0\nstrongly-connected components:\ntyping...\n";
const std::string kVerbosePasses =
    "simpleopt: 0\nsimpleopt: 0\nafter second round:\n\n     1    1      literal : ?\n"
    "strongly-connected components:\n((top))\ntyping...\n"
    "\n-- after typing --\n\n     1    1      literal : ?\n\n";
const std::string kVerboseDumps =
    "\n-- RTL --\n\nret r0\n\n-- datatypes --\n\n-- labels --\n()\n\n-- records --\n()\n"
    "\n-- symbols --\n  0 : hello\n\n-- variant labels --\n";
const std::string kCOutput = "\n-- C output --\n : prog.c\n";

TEST(Run, WholeRunTranscripts) {
  RunDir dir({.template_links = false, .prelude = true});
  dir.write("header.c", kRunTemplate);
  dir.write("prog.scm", "(define x 1)\n");
  // `true` takes any arguments and succeeds, so the command runs without a C compiler.
  EnvVars env({{"CC", "true"}, {"CFLAGS", std::nullopt}});
  struct Case {
    std::vector<const char*> args;
    std::string out;
  } cases[] = {
      {{"prog.scm", "-c"}, kReading + kQuietPasses + kCOutput + "done.\n#u\n"},
      {{"prog.scm", "-v", "-c"}, kReading + kVerbosePasses + kVerboseDumps + kCOutput + "done.\n#u\n"},
      {{"prog.scm", "-v", "-v", "-c", "-c"}, kReading + kVerbosePasses + kVerboseDumps + kCOutput + "done.\n#u\n"},
      {{"prog.scm"},
       kReading + kQuietPasses + kCOutput + "done.\ncompiling...\nsystem: true -I.    prog.c -o prog\n#u\n"},
      {{"prog.scm", "-O", "-f", "-g -Wall"},
       kReading + kQuietPasses + kCOutput + "done.\ncompiling...\nsystem: true -I.  -O -g -Wall prog.c -o prog\n#u\n"},
      {{"prog.scm", "-f", "-O"},
       kReading + kQuietPasses + kCOutput + "done.\ncompiling...\nsystem: true -I.   -O prog.c -o prog\n#u\n"},
      {{"prog.scm", "-f", "a", "-f", "b", "other.scm", "-Ov"},
       kReading + kQuietPasses + kCOutput + "done.\ncompiling...\nsystem: true -I.   b prog.c -o prog\n#u\n"},
      {{"prog.scm", "-O", "-f"},
       kReading + kQuietPasses + kCOutput + "done.\ncompiling...\nsystem: true -I.  -O  prog.c -o prog\n#u\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir / "prog.c");
    WholeRun r = whole_run(dir, c.args);
    EXPECT_EQ(r.out, c.out) << c.args.size();
    EXPECT_EQ(r.status, 14);
    EXPECT_EQ(r.c_file, kRunCFile);
  }
}

TEST(Run, WholeRunsInOneProcessStartAfresh) {
  RunDir dir({.template_links = false, .prelude = true});
  dir.write("header.c", kRunTemplate);
  dir.write("prog.scm", "(define x 1)\n");
  WholeRun first = whole_run(dir, {"prog.scm", "-v", "-c"});
  WholeRun second = whole_run(dir, {"prog.scm", "-v", "-c"});
  EXPECT_EQ(first.out, second.out);
  EXPECT_EQ(first.status, second.status);
  EXPECT_EQ(first.c_file, second.c_file);
  EXPECT_EQ(second.c_file, kRunCFile);
}

TEST(Run, AFailingPassLeavesTheOldCFileAndRunsNoCompiler) {
  RunDir dir({.template_links = false, .prelude = true});
  dir.write("header.c", kRunTemplate);
  dir.write("prog.scm", "(define x 1)\n");
  dir.write("prog.c", "old C file\n");
  EnvVars env({{"CC", "touch compiler-ran;"}});
  Stages stages = whole_run_stages();
  stages.passes.type_program = [](Console& c, Context&, Node*) {
    c << "\n(the type-error report)\n";
    error("type error");
  };
  WholeRun r = whole_run(dir, {"prog.scm", "-v"}, stages);
  EXPECT_EQ(r.out, kReading +
                       "simpleopt: 0\nsimpleopt: 0\nafter second round:\n\n     1    1      literal : ?\n"
                       "strongly-connected components:\n((top))\ntyping...\n\n(the type-error report)\n" +
                       fatal_text("", "\"type error\""));
  EXPECT_EQ(r.c_file, "old C file\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "compiler-ran"));
}

// A source named like a runtime file would have its C file written through the root's link into the
// runtime: the run stops before the file is opened, and the runtime is untouched.
TEST(Run, SourceNamedLikeARuntimeFile) {
  RunDir dir({.template_links = false, .prelude = true});
  for (const char* f : {"header.c", "zolt.h", "gc.c", "rdtsc.h"}) {
    dir.write(std::string("runtime/") + f, f == std::string("header.c") ? kRunTemplate : "/* gc */\n");
    std::filesystem::create_symlink(std::filesystem::path("runtime") / f, dir / f);
  }
  EnvVars env({{"CC", "touch compiler-ran;"}});
  for (std::string name : {"header", "gc"}) {
    dir.write(name + ".scm", "(define x 1)\n");
    WholeRun r = whole_run(dir, {(name + ".scm").c_str()});
    EXPECT_EQ(r.out, "reading file \"" + name + ".scm\"\nreading file \"self/selfmac.scm\"\n" + kQuietPasses +
                         fatal_text("C file is a runtime file", "\"" + name + ".c\""));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / (name + ".c")));
  }
  EXPECT_EQ(dir.read("runtime/header.c"), kRunTemplate);
  EXPECT_EQ(dir.read("runtime/gc.c"), "/* gc */\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "compiler-ran"));
  // The same directory still compiles a program of any other name.
  dir.write("prog.scm", "(define x 1)\n");
  WholeRun ok = whole_run(dir, {"prog.scm", "-c"});
  EXPECT_EQ(ok.status, 14);
  EXPECT_EQ(ok.c_file, kRunCFile);
}

TEST(Run, TheTransformerEndsMalformedProgramsWithItsReport) {
  RunDir dir;
  struct Case {
    const char* program;
    std::string stop;
    int status;
  } cases[] = {
      {"(if)\n", fatal_text("malformed <if>", "()"), 10},
      {"(define x 1)\n", fatal_text("", "\"empty BEGIN\""), 1},
  };
  for (const auto& c : cases) {
    dir.write("prog.scm", c.program);
    auto r = ombrelc(dir, {"prog.scm"});
    EXPECT_EQ(r.out, "reading file \"prog.scm\"\nreading file \"self/selfmac.scm\"\n" + c.stop) << c.program;
    EXPECT_EQ(r.status, c.status) << c.program;
  }
}

TEST(Run, MatchFormsCompileAndTheirReportsEndTheRun) {
  RunDir dir;
  struct Case {
    const char* program;
    std::string stop;
    int status;
  } cases[] = {
      {"(define (f x) (match x with {a=p b=q} -> p {a=r} -> r))\n(f 1)\n",
       fatal_text("record pattern with different label sigs",
                  "({u0 ({u3 ({u0 a {u1 p}} {u0 b {u1 q}})}) {u1 p}} {u0 ({u3 ({u0 a {u1 r}})}) {u1 r}})"),
       1},
      {"(match 1 with 1 2 -> 0)\n", fatal_text("too many patterns in rule", "1"), 3},
      {"(match 1 with #(1) -> 0)\n", fatal_text("vector literal in pattern", "{u7 ({u5 1})}"), 1},
  };
  for (const auto& c : cases) {
    dir.write("prog.scm", c.program);
    auto r = ombrelc(dir, {"prog.scm"});
    const std::string read = "reading file \"prog.scm\"\nreading file \"self/selfmac.scm\"\n";
    EXPECT_EQ(r.out, read + c.stop) << c.program;
    EXPECT_EQ(r.status, c.status) << c.program;
  }
}

// Items that no "->" and body follow at the end of a match or a clause definition are refused, shown as
// written: an expression after the last body, a pattern and "->" with nothing after, patterns alone.
TEST(Run, ItemsAfterTheLastRuleAreRefused) {
  RunDir dir;
  std::filesystem::create_symlink(std::filesystem::path(OMBREL_SOURCE_ROOT) / "lib", dir / "lib");
  const std::string lib = "(include \"lib/core.scm\")\n";
  struct Case {
    const char* items;
    const char* left;
  } cases[] = {
      {"x -> (print x) (+ x 100)", "\"(+ x 100)\""},
      {"0 -> 1 (h . t) -> (print h) (+ 1 (g t))", "\"(+ 1 (g t))\""},
      {"0 -> 1 x ->", "\"x ->\""},
      {"0 -> 1 x y", "\"x y\""},
      {"0 -> 1 \"a\" #\\b {a=x}", "\"\\\"a\\\" #\\b {a=x}\""},
      // Without any "->", only a match: a definition so written is no clause definition.
      {"x y", "\"x y\""},
  };
  for (const auto& c : cases) {
    const std::string items = c.items;
    // The form that refuses, and the program.
    std::vector<std::pair<std::string, std::string>> programs{{"match", "(define (g n) (match n with " + items + "))"}};
    if (items.find("->") != std::string::npos) programs.push_back({"define", "(define g " + items + ")"});
    for (const auto& [form, program] : programs) {
      dir.write("prog.scm", lib + program + "\n(print (g (list 1)))\n");
      auto r = ombrelc(dir, {"prog.scm", "-c"});
      EXPECT_TRUE(r.out.ends_with(fatal_text(form + ": items after the last rule:", c.left))) << program << r.out;
      EXPECT_EQ(r.status, 1) << program;
    }
  }
  // Items between two rules are still the next rule's patterns.
  dir.write("prog.scm", lib + "(define (g n) (match n with 0 -> 1 5 x -> 2))\n(print (g 1))\n");
  auto r = ombrelc(dir, {"prog.scm", "-c"});
  EXPECT_TRUE(r.out.ends_with(fatal_text("too many patterns in rule", "2"))) << r.out;
}

// Matches that leave a value uncovered end the run as before; a match nested in a rule body, and the
// program's own vcase there, keep their reports inside a match that covers every value.
TEST(Run, UncoveredMatchesKeepTheirReports) {
  RunDir dir;
  struct Case {
    const char* program;
    std::string stop;
  } cases[] = {
      {"(define (f x y) (match x y with _ () -> 0 () (_ . _) -> 1))\n(f (list 1) (list 1 2))\n",
       fatal_text("incomplete match", "(cons)")},
      {"(datatype heap (:empty) (:node int int heap heap))\n"
       "(define (merge h1 h2) (match h1 h2 with (heap:empty) _ -> h2 _ (heap:empty) -> h1))\n"
       "(merge (heap:empty) (heap:empty))\n",
       fatal_text("incomplete match", "(empty)")},
      {"(define (pick b c) (match b c with #t _ -> 1 _ #t -> 2))\n(pick #t #f)\n",
       fatal_text("incomplete match", "(true)")},
      {"(define (fields r y) (match r y with {a=_} () -> 1 {a=()} (_ . _) -> 2))\n(fields {a=(list 1)} (list 1))\n",
       fatal_text("incomplete match", "(cons)")},
      // A literal chain without a fallback: the failure stays a primitive, which the C emitter refuses.
      {"(define (f x y) (match x y with _ () -> 1 0 (_ . _) -> 2))\n(f 0 (list 1))\n",
       fatal_text("primop", "%match-error")},
      {"(define (f x y) (match x y with 0 () -> 1 _ (_ . _) -> 2))\n(f 0 (list 1))\n",
       fatal_text("incomplete match", "(cons)")},
      // Neighbours of the covered matches with unreachable literal rules, each short of the rule that
      // covered: the chain's failure stays, or the case's.
      {"(define (f a b) (match a b with () _ -> 2 (_) (-3) -> 3 (_ _ . _) () -> 4 (_) () -> 5))\n(f (list 1) (list))\n",
       fatal_text("incomplete match", "(nil)")},
      {"(define (f x y) (match x y with _ () -> 1 0 _ -> 3))\n(f 0 (list))\n", fatal_text("primop", "%match-error")},
      {"(define (f s b) (match s b with _ #t -> 1 \"a\" #t -> 2 \"b\" _ -> 4))\n(f \"a\" #t)\n",
       fatal_text("primop", "%match-error")},
      {"(define (f c l) (match c l with #\\a () -> 1 _ () -> 2 #\\b (_) -> 4))\n(f #\\a (list))\n",
       fatal_text("primop", "%match-error")},
      {"(define (f s l) (match s l with 'x () -> 1 _ () -> 3 'y _ -> 4))\n(f 'x (list))\n",
       fatal_text("primop", "%match-error")},
      {"(define (f x y z) (match x y z with _ _ () -> 1 0 1 (_ . _) -> 3))\n(f 0 1 (list))\n",
       fatal_text("primop", "%match-error")},
      {"(define (f x y z) (match x y z with () _ _ -> 1 (_ . _) _ () -> 2 (_ . _) 7 (_ . _) -> 3 (_ . _) 8 () -> 5))\n"
       "(f (list) 0 (list))\n",
       fatal_text("primop", "%match-error")},
      {"(define pairs _ () -> 1 0 (_ . _) -> 3)\n(pairs 0 (list))\n", fatal_text("primop", "%match-error")},
      {"(define (f x) (match x with 0 -> 1 1 -> 2))\n(f 0)\n", fatal_text("primop", "%match-error")},
      // A program's own covered-looking else is no covered else.
      {"(define (f x) (vcase list x ((:nil) 1) (else (%match-error #t))))\n(f (list))\n",
       fatal_text("incomplete match", "(nil)")},
      {"(define pairs _ () -> 0 () (_ . _) -> 0)\n(pairs (list 1) (list 1))\n", fatal_text("incomplete match", "(cons)")},
      {"(define (f x y) (match x y with _ () -> 0 () (_ . _) -> 1 (h . _) (_ . _) -> (match h with () -> 2)))\n"
       "(f (list (list 1)) (list 1))\n",
       fatal_text("incomplete match", "(nil)")},
      {"(define (f x y) (match x y with _ () -> 0 () (_ . _) -> 1 (h . _) (_ . _) -> (vcase list h ((:nil) 2))))\n"
       "(f (list (list 1)) (list 1))\n",
       fatal_text("incomplete match", "(nil)")},
  };
  for (const auto& c : cases) {
    dir.write("prog.scm", c.program);
    auto r = ombrelc(dir, {"prog.scm", "-c"});
    EXPECT_TRUE(r.out.ends_with(c.stop)) << c.program << r.out;
    EXPECT_EQ(r.status, 1) << c.program;
  }
}

// A value init that certainly reads or sets a name of its group before that name's init ran is refused
// with the name as written, at the top level, in letrec and in a function's definitions.
TEST(Run, ValuesReadBeforeTheirDefinitionAreRefused) {
  RunDir dir;
  std::filesystem::create_symlink(std::filesystem::path(OMBREL_SOURCE_ROOT) / "lib", dir / "lib");
  const std::string lib = "(include \"lib/core.scm\")\n";
  const std::string read = "value read before its definition";
  struct Case {
    std::string program;
    std::string stop;
  } cases[] = {
      {"(define a (+ b 1))\n(define b 41)\n(print a)\n", fatal_text(read, "b")},
      {"(define total (length items))\n(define items (list 1 2 3))\n(print total)\n", fatal_text(read, "items")},
      {"(define s (string-length t))\n(define t \"hello\")\n(print s)\n", fatal_text(read, "t")},
      {"(define r (begin (set! later.n 5) 0))\n(define later {n=1})\n(print r)\n", fatal_text(read, "later")},
      {"(define v (begin (set! table[0] 5) 0))\n(define table (make-vector 2 0))\n(print v)\n",
       fatal_text(read, "table")},
      {"(define (get-b) b)\n(define a (+ (get-b) 1))\n(define b 41)\n(print a)\n", fatal_text(read, "b")},
      {"(define n (+ n 1))\n(print n)\n", fatal_text(read, "n")},
      {"(define a (begin (set! b 3) 1))\n(define b 2)\n(print a)\n",
       fatal_text("value set before its definition", "b")},
      {"(print (letrec ((a (+ x 1)) (x 1)) a))\n", fatal_text(read, "x")},
      // letrec runs its inits as written, so a function after the value is not set yet, inlined or not.
      {"(print (letrec ((a (f 1)) (f (lambda (x) (+ x 1)))) a))\n", fatal_text(read, "f")},
      {"(print (letrec ((a (^f 1)) (^f (lambda (x) (+ x 1)))) a))\n", fatal_text(read, "^f")},
      {"(define (g) (define x (+ y 1)) (define y 2) x)\n(print (g))\n", fatal_text(read, "y")},
      {"(define (main) (define (total) (fold (lambda (x acc) (+ x acc)) 0 items)) (define sum (total)) (define items (list 1 2)) sum)\n"
       "(print (main))\n",
       fatal_text(read, "items")},
  };
  for (const auto& c : cases) {
    dir.write("prog.scm", lib + c.program);
    auto r = ombrelc(dir, {"prog.scm", "-c"});
    EXPECT_TRUE(r.out.ends_with(c.stop)) << c.program << r.out;
    EXPECT_EQ(r.status, 1) << c.program;
  }
}

struct PrintingProgram {
  std::string program;
  std::string out;
};

// Each program, after the library's include, compiles and prints `out`, then its result #u.
void expect_library_programs_print(const std::vector<PrintingProgram>& cases) {
  RunDir dir;
  std::filesystem::create_symlink(std::filesystem::path(OMBREL_SOURCE_ROOT) / "lib", dir / "lib");
  for (const auto& c : cases) {
    dir.write("prog.scm", "(include \"lib/core.scm\")\n" + c.program);
    std::filesystem::remove(dir / "prog");
    auto r = ombrelc(dir, {"prog.scm"});
    ASSERT_EQ(r.status, 14) << c.program << r.out;
    auto run = testing::run_process((dir / "prog").string(), {}, dir.path());
    EXPECT_EQ(run.out, c.out + "#u\n") << c.program;
  }
}

// A body's definition that nothing reads is still typed with the init around it, so what its init uses
// is typed first: each program compiles and prints as it does with the definition read.
TEST(Run, UnreadLocalDefinitionsCompileAndRun) {
  const std::string h = "(define (h l) (if (= l 0) 0 (h (- l 1))))\n";
  expect_library_programs_print({
      {"(define (F a) (define n (length a)) (define total (fold + 0 a)) total)\n(define g3 (F (list 1 2)))\n"
       "(print g3)\n",
       "3"},
      {"(define g 1)\n(define (F a) (define w (+ g a)) a)\n(define v (F 2))\n(print v)\n", "2"},
      // Read only in an arm that is folded away.
      {"(define g 1)\n(define (F a) (define w (+ g a)) (if #t a w))\n(define v (F 2))\n(print v)\n", "2"},
      {"(define g 1)\n(define v (letrec ((t (+ g 1))) 5))\n(print v)\n", "5"},
      {"(define g 1)\n(define v (let () (define w (+ g 1)) 5))\n(print v)\n", "5"},
      {h + "(define g3 (let () (define w2 (h 3)) 5))\n(print g3)\n", "5"},
      {h + "(define g3 (letrec ((w2 (h 3))) 5))\n(print g3)\n", "5"},
      {h + "(define (k x) (define g3 (let () (define w2 (h 3)) 5)) (+ x g3))\n(define v (k 1))\n(print v)\n", "6"},
      {h + "(define (F a) (define w2 (h a)) (* a 10))\n(define g3 (map F (list 1 2)))\n(print g3)\n", "(10 20)"},
      {h + "(define (F a) (define w2 (h a)) (* a 10))\n(print (map F (list 1 2)))\n", "(10 20)"},
      // The unread init runs, once per call.
      {"(define g 1)\n(define (F a) (define w (print (+ a g))) (* a 10))\n(define g3 (map F (list 1 2)))\n(print g3)\n",
       "23(10 20)"},
  });
}

// Where an unread definition elsewhere needs the links, a local function that calls the function around
// it stays apart from its siblings, so it is still polymorphic: each program types as it does alone.
TEST(Run, ALocalPolymorphicFunctionTypesWhereverLinksAreNeeded) {
  const std::string h = "(define (H n) (define (k x) (if (> n 0) (begin (H 0) x) x)) (define u ";
  expect_library_programs_print({
      // The link comes from another definition, or from the function itself.
      {"(define g 1)\n(define v (letrec ((t (+ g 1))) 5))\n" + h + "(k 0)) (k \"a\"))\n(print v)\n(print (H 1))\n",
       "5\"a\""},
      {h + "(+ g (k 0))) (k \"a\"))\n(define g 1)\n(print (H 1))\n", "\"a\""},
      {"(define (walk l)\n  (define (keep x) (match l with () -> x (_ . tl) -> (begin (walk tl) x)))\n"
       "  (define flag (keep #t))\n  (define size (+ g (keep 1)))\n  (keep (length l)))\n(define g 10)\n"
       "(print (walk (list 1 2 3)))\n",
       "3"},
  });
}

// A binding whose init makes an object with state is monomorphic, so a store at one type and a read at
// another of the same object is a type error, wherever the binding is.
TEST(Run, AnObjectWithStateHasOneType) {
  RunDir dir;
  std::filesystem::create_symlink(std::filesystem::path(OMBREL_SOURCE_ROOT) / "lib", dir / "lib");
  const std::string swap = "(define (make-swap) (let ((c (list))) (lambda (x) (let ((old c)) (set! c x) old))))\n";
  const std::string programs[] = {
      "(define cell (make-vector 1 (list)))\n(set! cell[0] (list \"abc\"))\n(print (+ 1 (car cell[0])))\n",
      "(define ages (tree-map string<?))\n(ages::add \"ann\" \"forty\")\n(print (+ 1 (ages::lookup* \"ann\" 0)))\n",
      "(define m (alist-map))\n(m::add 'k \"v\")\n(print (+ 1 (m::lookup* 'k 0)))\n",
      "(define s (list-set (list)))\n(s::add \"a\")\n(print (+ 1 (car (s::get))))\n",
      "(define f (let ((c (list))) (lambda (x) (let ((old c)) (set! c x) old))))\n(f (list \"abc\"))\n"
      "(print (+ 1 (car (f (list 1)))))\n",
      swap + "(define f (make-swap))\n(f (list \"abc\"))\n(print (+ 1 (car (f (list 1)))))\n",
      // A vector literal is one object however often the function that holds it runs or is inlined.
      "(define (slot) #(()))\n(define (put!) (let ((v (slot))) (set! v[0] (list \"abc\"))))\n"
      "(define (get) (let ((v (slot))) (+ 1 (car v[0]))))\n(put!)\n(print (get))\n",
      "(define (slot) '(#(())))\n(let ((v (car (slot)))) (set! v[0] (list \"abc\")))\n"
      "(print (let ((v (car (slot)))) (+ 1 (car v[0]))))\n",
      "(define box {item=(list)})\n(set! box.item (list \"abc\"))\n(print (+ 1 (car box.item)))\n",
      // The assignment reaches the record through a formal.
      "(define box {item=(list)})\n(define (put r) (set! r.item (list \"abc\")))\n(put box)\n"
      "(print (+ 1 (car box.item)))\n",
      // A record with an assigned label inside a value that holds it.
      "(define mk (let ((shared {item=(list)})) (lambda () shared)))\n(let ((r (mk))) (set! r.item (list \"a\")))\n"
      "(print (let ((r (mk))) (+ 1 (car r.item))))\n",
      "(define b (maybe:yes {item=(list)}))\n(match b with (maybe:yes r) -> (set! r.item (list \"a\")) (maybe:no) -> #u)\n"
      "(print (match b with (maybe:yes r) -> (+ 1 (car r.item)) (maybe:no) -> 0))\n",
      // The same as local definitions.
      "(define (main) (define cell (make-vector 1 (list))) (set! cell[0] (list \"abc\")) (+ 1 (car cell[0])))\n"
      "(print (main))\n",
      "(define (main) (define ages (tree-map string<?)) (ages::add \"ann\" \"forty\") (+ 1 (ages::lookup* \"ann\" 0)))\n"
      "(print (main))\n",
      "(print (let () (define box {item=(list)}) (set! box.item (list \"abc\")) (+ 1 (car box.item))))\n",
      swap + "(print (let () (define f (make-swap)) (f (list \"abc\")) (+ 1 (car (f (list 1))))))\n",
      "(print (letrec ((cell (make-vector 1 (list))) (x (set! cell[0] (list \"abc\")))) (+ 1 (car cell[0]))))\n",
  };
  for (const std::string& program : programs) {
    dir.write("prog.scm", "(include \"lib/core.scm\")\n" + program);
    auto r = ombrelc(dir, {"prog.scm", "-c"});
    EXPECT_NE(r.out.find("\nType Error:\n"), std::string::npos) << program << r.out;
    EXPECT_TRUE(r.out.ends_with(fatal_text("", "\"type error\""))) << program;
    EXPECT_EQ(r.status, 1) << program;
  }
}

// Values that make no state keep their polymorphism, and so does a record whose assigned labels no
// assignment of the program can reach.
TEST(Run, ValuesWithoutStateStayPolymorphic) {
  expect_library_programs_print({
      {"(define (same x) x)\n(define same2 same)\n(print (list (+ (same 1) (string-length (same \"ab\"))) "
       "(+ (same2 1) (string-length (same2 \"ab\")))))\n",
       "(3 3)"},
      {"(define nil (list))\n(print (+ (length (list:cons 1 nil)) (length (list:cons \"a\" nil))))\n", "2"},
      {"(define p (list:cons (list) (list)))\n"
       "(print (+ (length (list:cons (list 1) p)) (length (list:cons (list \"a\") p))))\n",
       "4"},
      {"(define ops {id=(lambda (x) x)})\n(print (+ (ops.id 1) (string-length (ops.id \"ab\"))))\n", "3"},
      {"(define k (let ((z 1)) (lambda (x) (+ z 0) x)))\n(print (+ (k 1) (string-length (k \"ab\"))))\n", "3"},
      {"(define ev #())\n(define (first-or v d) (if (= (vector-length v) 0) d v[0]))\n"
       "(print (+ (first-or ev 1) (string-length (first-or ev \"ab\"))))\n",
       "3"},
      {"(define ages (tree-map string<?))\n(define names (tree-map <))\n(ages::add \"ann\" 40)\n"
       "(names::add 7 \"seven\")\n(print (list (ages::lookup* \"ann\" 0) (string-length (names::lookup* 7 \"\"))))\n",
       "(40 5)"},
      // `keys` is a method of the map classes too, but this assignment can reach only a record of one label.
      {"(define cache {keys=(list)})\n(set! cache.keys (list 1 2))\n(define ages (tree-map string<?))\n"
       "(define names (tree-map <))\n(ages::add \"ann\" 40)\n(names::add 7 \"seven\")\n"
       "(print (list (length cache.keys) (ages::lookup* \"ann\" 0) (string-length (names::lookup* 7 \"\"))))\n",
       "(2 40 5)"},
      // The list-set class assigns `list`, but only in records that also have `o`.
      {"(define r {list=(list)})\n(define s (list-set (list 1)))\n(s::add 2)\n"
       "(print (list (length (list:cons 1 r.list)) (length (list:cons \"a\" r.list)) (length (s::get))))\n",
       "(1 1 2)"},
      // Stored and read at one type, through its own name and through what another value makes of it.
      {"(define box {item=(list)})\n(set! box.item (list 1))\n(print (car box.item))\n", "1"},
      {"(define mk (let ((shared {item=(list)})) (lambda () shared)))\n(let ((r (mk))) (set! r.item (list 1)))\n"
       "(print (let ((r (mk))) (car r.item)))\n",
       "1"},
      {"(define cell (make-vector 1 (list)))\n(set! cell[0] (list \"abc\"))\n(print (car cell[0]))\n", "\"abc\""},
  });
}

// Trimming still drops a local helper that nothing calls: only the components see unread bindings.
TEST(Run, AnUnreadLocalHelperIsStillDropped) {
  RunDir dir;
  std::filesystem::create_symlink(std::filesystem::path(OMBREL_SOURCE_ROOT) / "lib", dir / "lib");
  dir.write("prog.scm",
            "(include \"lib/core.scm\")\n(define (F a) (define (h1 x) (if (= x 0) 0 (h1 (- x 1)))) (define (h2 x) (* x (length a)))"
            " (h1 (car a)))\n(define v (F (list 1 2)))\n(print v)\n");
  auto r = ombrelc(dir, {"prog.scm", "-c", "-v"});
  ASSERT_EQ(r.status, 14) << r.out;
  const std::size_t first = r.out.find("simpleopt:");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(r.out.find("h1_"), std::string::npos);
  EXPECT_EQ(r.out.find("h2_", first), std::string::npos) << r.out.substr(first, 2000);
}

TEST(Run, TheTransformersResultReachesTheNodeBuilderAndItsTablesTheCFileAndDumps) {
  RunDir dir({.template_links = false, .prelude = true});
  dir.write("header.c", kRunTemplate);
  dir.write("prog.scm", "(cinclude \"stdio.h\")\n(define x 1)\nx\n");
  Stages stages = whole_run_stages();
  stages.passes.transform = pipeline_passes().transform;
  stages.printers.print_datatype = dump_printers().print_datatype;
  std::string walked;
  stages.passes.walk = [&, inner = stages.passes.walk](const Sexp* e) {
    walked = repr(e);
    return inner(e);
  };
  WholeRun r = whole_run(dir, {"prog.scm", "-v", "-c"}, stages);
  const std::string datatypes =
      "(datatype symbol\n  (:t string int)\n  )\n(datatype list\n  (:cons t0 list(t0))\n  (:nil )\n  )\n"
      "(datatype bool\n  (:true )\n  (:false )\n  )\n";
  std::string dumps = kVerboseDumps;
  dumps.insert(dumps.find("\n-- labels --"), datatypes);
  EXPECT_EQ(r.out, kReading + kVerbosePasses + dumps + kCOutput + "done.\n#u\n");
  EXPECT_EQ(r.status, 14);
  EXPECT_EQ(r.c_file, kRunCFile);
  EXPECT_TRUE(walked.starts_with("(fix (bool:false bool:true list:nil list:cons symbol:t) ")) << walked;
  EXPECT_NE(walked.find("(fix (eq? string=? x) ("), std::string::npos) << walked;
  EXPECT_TRUE(walked.ends_with(" a b)) 1) (begin (begin) x)))")) << walked;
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

namespace ombrel {
namespace {

// Deep and long input goes through the node passes, typing, the CPS conversion and the emitter on the
// compiler's large stack.
TEST(Run, DeepAndLongProgramsPassTheCpsConversion) {
  RunDir dir;
  std::string deep = "(define (f x) ";
  for (int i = 0; i < 100000; ++i) deep += "(begin ";
  deep += "x" + std::string(100000, ')') + ")\n(f 1)\n";
  std::string wide = "(define big '(";
  for (int i = 0; i < 1000000; ++i) wide += "1 ";
  wide += "))\nbig\n";
  // Nested in the places the rewrites take apart: let inits and the first of a begin's expressions.
  std::string lets = "(define (f x) ";
  for (int i = 0; i < 100000; ++i) lets += "(let ((a ";
  for (int i = 0; i < 100000; ++i) lets += ")) a)";
  lets.insert(lets.find(")) a)"), "x");
  lets += ")\n(f 1)\n";
  std::string begins = "(define (f x) ";
  for (int i = 0; i < 100000; ++i) begins += "(begin ";
  begins += "x";
  for (int i = 0; i < 100000; ++i) begins += " x)";
  begins += ")\n(f 1)\n";
  for (const std::string& program : {deep, wide, lets, begins}) {
    dir.write("prog.scm", program);
    auto r = ombrelc(dir, {"prog.scm", "-c"});
    EXPECT_TRUE(r.out.ends_with("strongly-connected components:\ntyping...\n\n-- C output --\n : prog.c\ndone.\n#u\n"))
        << r.out.substr(0, 2000);
    EXPECT_EQ(r.status, 14);
  }
}

}  // namespace
}  // namespace ombrel
