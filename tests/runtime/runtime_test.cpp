// The runtime only exists inside a generated program, so every test here
// splices a hand-written program into header.c the way the driver does,
// builds it with gcc in a directory that holds links to the runtime files,
// runs it and looks at its output and exit status.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// This has to be an absolute path: the links made in a scratch directory point at files under it,
// and a relative target would be looked up from that directory.
const fs::path kRoot = OMBREL_SOURCE_ROOT;
const char *const kRuntimeFiles[] = {"header.c", "zolt.h", "gc.c", "rdtsc.h"};
// The newline belongs to the marker, so a cut right after it falls at the start of the next line
// and the inserted text begins on a line of its own.
const std::string kLiteralsMarker = "// CONSTRUCTED LITERALS //\n";
const std::string kRegistersMarker = "// REGISTER_DECLARATIONS //\n";
// The smallest symbol table a program can have: a vector header whose length, held above the low
// eight bits, is 0. Sources that use no symbols put this in their constants.
const std::string kNoSymbols = "zolt_int zolt_internal_symbols[] = {(0<<8)|TC_VECTOR};\n";
// The last line on stderr of a program that ends normally, in the form that Program::run leaves
// after replacing the counts.
const std::string kTicks = "{total ticks: # gc ticks: #}\n";

// Reads the file byte for byte. A file that cannot be opened gives an empty string, so a missing
// template shows up as missing markers rather than as an exception.
std::string slurp(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces an existing file. The stream is closed on return, so a program started afterwards sees
// the complete text.
void spit(const fs::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A count of 0 or less gives an empty string.
std::string repeat(const std::string &s, int n) {
  std::string r;
  for (int i = 0; i < n; i++) r += s;
  return r;
}

// What the compiler writes around the template for one program.
struct Source {
  std::string includes;   // before the template, as the program's #include lines
  std::string constants;  // after the first marker; must define zolt_internal_symbols
  int registers = 0;      // r0 .. r(registers - 1)
  std::string body;       // the rest of vm
  std::string after;      // after vm, where lookup_field goes
};

// The register declarations and save/restore functions in the compiler's own shape:
// cases from the highest register down, falling through.
std::string registerSection(int count) {
  std::string s;
  for (int r = 0; r < count; r++) s += "  register object * r" + std::to_string(r) + ";\n";
  // Entering the switch at case n saves r(n - 1) down to r0 by falling through. With two
  // registers, case 2 stores r1 in heap1[4] and case 1 stores r0 in heap1[3]; words 0 to 2 are
  // left for other roots. A count above the declared registers matches no case and saves nothing.
  s += "  void gc_regs_in (int n) {\n    switch (n) {\n";
  for (int r = count - 1; r >= 0; r--)
    s += "    case " + std::to_string(r + 1) + ": heap1[" + std::to_string(r + 3) + "] = r" +
         std::to_string(r) + ";\n";
  // Restores from heap0 the same slots that gc_regs_in filled in heap1. The two switches must keep
  // the same offset of 3, or registers would come back exchanged or lost.
  s += "  }}\n  void gc_regs_out (int n) {\n    switch (n) {\n";
  for (int r = count - 1; r >= 0; r--)
    s += "    case " + std::to_string(r + 1) + ": r" + std::to_string(r) + " = heap0[" +
         std::to_string(r + 3) + "];\n";
  s += "  }}\n";
  return s;
}

// Cuts the template after the first occurrence of each marker, as the driver does.
std::string splice(const Source &src) {
  const std::string t = slurp(kRoot / "runtime" / "header.c");
  const size_t p1 = t.find(kLiteralsMarker), p2 = t.find(kRegistersMarker);
  // With a marker missing there is nowhere to cut. Returning a line that the preprocessor rejects
  // makes the build fail with this text in the log, which the tests print.
  if (p1 == std::string::npos || p2 == std::string::npos) return "#error template markers missing\n";
  const size_t e1 = p1 + kLiteralsMarker.size(), e2 = p2 + kRegistersMarker.size();
  // The constants go after the first marker and the registers and the body after the second,
  // inside the function that the template leaves open. The text after the body closes it and
  // defines Lreturn, the label a body can jump to once it has set result. Anything in src.after is
  // therefore at file level again.
  return src.includes + t.substr(0, e1) + src.constants + t.substr(e1, e2 - e1) +
         registerSection(src.registers) + t.substr(e2) + src.body +
         "  Lreturn:\n  return (zolt_int) result;\n}\n" + src.after;
}

// What one run leaves behind. Status and signal exclude each other: the one that does not apply
// keeps its initial value.
struct Outcome {
  std::string out, err;
  int status = -1;  // exit status, or -1 when killed
  int signal = 0;
};

// Settings for the child process alone; the test process keeps its own environment and limits.
struct RunOptions {
  std::vector<std::pair<std::string, std::string>> env;
  rlim_t addressSpace = 0;  // bytes; 0 leaves the limit alone
};

// A printer that never ends must fail the test, not fill the disk.
const rlim_t kMaxFileSize = 64u << 20;

// A program built once in a scratch directory laid out like the project root.
class Program {
 public:
  // Links the runtime files into a new directory, writes the spliced source and compiles it. A
  // failed build does not throw, so a test must check built() before it calls run(). The flags go
  // to gcc unquoted, which lets one string carry several options.
  Program(const std::string &name, const Source &src, const std::string &flags = "")
      : name_(name) {
    // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
    // array and not a string literal.
    char pattern[] = "/tmp/ombrel-runtime-XXXXXX";
    dir_ = mkdtemp(pattern);
    for (const char *f : kRuntimeFiles) fs::create_symlink(kRoot / "runtime" / f, dir_ / f);
    spit(dir_ / (name + ".c"), splice(src));
    // gcc runs inside the scratch directory, so its includes resolve to the links there. Both
    // output streams go to a log file, which is kept for a successful build too, so that tests can
    // insist on an empty one.
    const std::string command = "cd '" + dir_.string() + "' && gcc -I. " + flags + " " + name +
                                ".c -o " + name + " > gcc.log 2>&1";
    built_ = std::system(command.c_str()) == 0;
    log_ = slurp(dir_ / "gcc.log");
  }
  // Removes the links themselves and not the files they point to, so the source tree is untouched.
  ~Program() { fs::remove_all(dir_); }
  // A copy would name the same directory, and whichever object was destroyed first would remove it
  // under the other.
  Program(const Program &) = delete;
  Program &operator=(const Program &) = delete;

  bool built() const { return built_; }
  const std::string &log() const { return log_; }
  const fs::path &dir() const { return dir_; }

  // Runs the built program once and collects its result. Output goes to files instead of pipes, so
  // the parent can simply wait, however much is written. Each run truncates the files of the one
  // before. Arguments reach the program directly, without a shell, and so need no quoting.
  Outcome run(const std::vector<std::string> &args, const RunOptions &options = {}) const {
    const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    const pid_t pid = fork();
    if (pid == 0) {
      // The child must leave through _exit, never by returning into the test runner. Status 127
      // tells a failed start from a result of the program.
      if (chdir(dir_.c_str()) != 0) _exit(127);
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(o, 1);
      dup2(e, 2);
      // Many cases end in an abort on purpose, and none of them should leave a core file behind.
      const rlimit noCore = {0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      const rlimit fileSize = {kMaxFileSize, kMaxFileSize};
      setrlimit(RLIMIT_FSIZE, &fileSize);
      // Limits the whole address space, so the program's own mapping counts as well as its heap
      // and stack.
      if (options.addressSpace) {
        const rlimit as = {options.addressSpace, options.addressSpace};
        setrlimit(RLIMIT_AS, &as);
      }
      // This happens after the fork, so a variable set for one run cannot leak into the next.
      for (const auto &[key, value] : options.env) setenv(key.c_str(), value.c_str(), 1);
      std::vector<std::string> argv{"./" + name_};
      argv.insert(argv.end(), args.begin(), args.end());
      // These pointers refer to the strings in argv, which therefore has to stay unchanged until
      // execv. execv needs the null pointer at the end to find where the list stops.
      std::vector<char *> cargv;
      for (auto &a : argv) cargv.push_back(a.data());
      cargv.push_back(nullptr);
      execv(cargv[0], cargv.data());
      _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    Outcome r;
    // A program that was killed has no exit status, so status stays -1, and signal tells which
    // signal ended it.
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
    r.out = slurp(out);
    // Tick counts differ between runs. Replacing the digits lets the tests compare stderr as a
    // whole, including the fact that nothing else was written there.
    r.err = std::regex_replace(slurp(err), std::regex(R"(\{total ticks: \d+ gc ticks: \d+\})"),
                               "{total ticks: # gc ticks: #}");
    return r;
  }

 private:
  std::string name_;
  fs::path dir_;
  bool built_ = false;
  // gcc's output, warnings included, whether or not the build succeeded.
  std::string log_;
};

// Nested helpers the test bodies build their objects with.
const std::string kBuilders = R"C(
  object * str (const char * s, zolt_int n) {
    object * p = allocate (TC_STRING, string_tuple_length (n));
    ((zolt_string *) p)->len = (uint32_t) n;
    memcpy (((zolt_string *) p)->data, s, n);
    return p;
  }
  object * cons (object * a, object * d) {
    object * p = alloc_no_clear (TC_PAIR, 2);
    p[1] = a; p[2] = d;
    return p;
  }
  object * ch (zolt_int c) { return (object *) ((c << 8) | TC_CHAR); }
)C";

// ---------------------------------------------------------------- template

TEST(Template, MarkersAreWholeLinesInOrderAndUnique) {
  const std::string t = slurp(kRoot / "runtime" / "header.c");
  for (const std::string &m : {kLiteralsMarker, kRegistersMarker}) {
    SCOPED_TRACE(m);
    // The driver cuts at the first occurrence: any other copy, even inside a comment, breaks the cut.
    const std::string bare = m.substr(0, m.size() - 1);
    // The search leaves out the newline so that it also finds a copy followed by other text on its
    // line. Finding the same place with and without the newline then proves that the first copy
    // ends its line.
    const size_t p = t.find(bare);
    ASSERT_NE(p, std::string::npos);
    EXPECT_EQ(p, t.find(m));
    EXPECT_TRUE(p == 0 || t[p - 1] == '\n');
    EXPECT_EQ(t.find(bare, p + 1), std::string::npos);
  }
  // splice takes the text between the two cuts as a length, e2 - e1. In the other order that
  // unsigned difference would wrap.
  EXPECT_LT(t.find(kLiteralsMarker), t.find(kRegistersMarker));
}

TEST(Template, RootLinksReachTheRuntime) {
  for (const char *f : kRuntimeFiles) {
    SCOPED_TRACE(f);
    const fs::path link = kRoot / f;
    ASSERT_TRUE(fs::is_symlink(link));
    // Relative, so that a fresh clone anywhere still finds the files.
    EXPECT_EQ(fs::read_symlink(link), fs::path("runtime") / f);
    // Follows the link, so it also fails for one whose target does not exist; the comparison above
    // only reads the link's text.
    EXPECT_TRUE(fs::equivalent(link, kRoot / "runtime" / f));
  }
}

// ---------------------------------------------------------------- program entry

const char *const kEntryBody = R"C(
  const char * mode = argc > 1 ? argv[1] : "";
  zolt_int arg = argc > 2 ? strtoll (argv[2], 0, 10) : 0;

  if (!strcmp (mode, "integer")) { r0 = box (3); ZOLT_RETURN(0); }
  if (!strcmp (mode, "undefined")) { r0 = (object *) ZOLT_UNDEFINED; ZOLT_RETURN(0); }
  if (!strcmp (mode, "true")) { r0 = (object *) ZOLT_TRUE; ZOLT_RETURN(0); }
  if (!strcmp (mode, "minus-one")) { r0 = box (-1); ZOLT_RETURN(0); }
  if (!strcmp (mode, "fatal")) {
    /* arg < 0: pad until the string's address ends in a zero byte; else pad arg objects */
    if (arg < 0)
      while (((zolt_int) freep & 0xFF) != 0)
        alloc_no_clear (TC_BUFFER, 2);
    else
      while (arg-- > 0)
        alloc_no_clear (TC_BUFFER, 2);
    r0 = str ("type error", 10);
    fputs ("\n***\nRuntime Error, halting: ", stdout);
    dump_object (r0, 0);
    fputc ('\n', stdout);
    result = r0;
    goto Lreturn;
  }
  if (!strcmp (mode, "index") || !strcmp (mode, "printed-index")) {
    if (mode[0] == 'p')
      fputs ("so far\n", stdout);
    r0 = alloc_no_clear (TC_VECTOR, 3);
    r0[1] = box (10); r0[2] = box (20); r0[3] = box (30);
    r1 = box (arg);
    range_check (GET_TUPLE_LENGTH(*(object*)r0), unbox(r1));
    r2 = ((zolt_vector*)r0)->val[unbox(r1)];
    ZOLT_RETURN(2);
  }
  if (!strcmp (mode, "empty-index")) {
    r0 = (object *) constructed_0[0];
    r1 = box (arg);
    range_check (GET_TUPLE_LENGTH(*(object*)r0), unbox(r1));
    r2 = ((zolt_vector*)r0)->val[unbox(r1)];
    ZOLT_RETURN(2);
  }
  if (!strcmp (mode, "immediate-empty-index")) {
    r0 = (object *) TC_EMPTY_VECTOR;
    r1 = box (arg);
    range_check (GET_TUPLE_LENGTH(*(object*)r0), unbox(r1));
    r2 = ((zolt_vector*)r0)->val[unbox(r1)];
    ZOLT_RETURN(2);
  }
  if (!strcmp (mode, "string-index")) {
    r0 = str ("abc", 3);
    r1 = box (arg);
    range_check (((zolt_string *) r0)->len, unbox(r1));
    r2 = ch ((unsigned char) ((zolt_string *) r0)->data[unbox(r1)]);
    ZOLT_RETURN(2);
  }
  r0 = (object *) ZOLT_FALSE;
  ZOLT_RETURN(0);
)C";

// Word 0 of constructed_0 points to word 1, the header of a vector of length 0, which the
// "empty-index" mode indexes. The body uses r0 to r2, so three registers are declared.
Source entrySource() {
  Source s;
  s.constants = "zolt_int constructed_0[] = {UPTR(0,1),(0<<8)|TC_VECTOR};\n" + kNoSymbols;
  s.registers = 3;
  s.body = kBuilders + kEntryBody;
  return s;
}

struct EntryCase {
  std::vector<std::string> args;
  std::string out;
  int status;
};

// The exit status is the low byte of the result word. An integer n is stored as 2n + 1, so 3 exits
// with 7 and -1 with 0xFF. True is the word 0x106 and exits with 6. In the fatal case the result
// is a heap address chosen to end in a zero byte, and the status must then be 1.
TEST(Entry, PrintsTheResultAndExitsWithItsWord) {
  Program p("entry", entrySource());
  ASSERT_TRUE(p.built()) << p.log();
  // The driver's default flags: a program without records compiles without a word from gcc.
  EXPECT_EQ(p.log(), "");
  const EntryCase cases[] = {
      {{"integer"}, "3\n", 7},
      {{"undefined"}, "#u\n", 14},
      {{"true"}, "#t\n", 0x106 & 0xFF},
      {{"minus-one"}, "-1\n", 0xFF},
      // An address ending in a zero byte must not read as success.
      {{"fatal", "-1"}, "\n***\nRuntime Error, halting: \"type error\"\n\"type error\"\n", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    const Outcome r = p.run(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, kTicks);
    EXPECT_EQ(r.status, c.status);
  }
}

// Each pad object takes three words, its header and two more. As 3 and 32 share no factor, the
// counts 0 to 31 put the string at 32 different word positions within a block of 256 bytes, one of
// them with a zero low byte.
TEST(Entry, FatalReportOnAHeapStringNeverExitsZero) {
  Program p("entry", entrySource());
  ASSERT_TRUE(p.built()) << p.log();
  // Every word-aligned position of the string's address within its low byte.
  for (int pad = 0; pad < 32; pad++) {
    SCOPED_TRACE(pad);
    const Outcome r = p.run({"fatal", std::to_string(pad)});
    // This is checked apart from the status: a killed program has status -1, which would pass the
    // test for not being 0.
    EXPECT_EQ(r.signal, 0);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "\n***\nRuntime Error, halting: \"type error\"\n\"type error\"\n");
  }
}

TEST(Entry, NoHeapMeansMinusOneAndNoRun) {
  Program p("entry", entrySource());
  ASSERT_TRUE(p.built()) << p.log();
  RunOptions tight;
  // 256 MB against the 400 MB that the two spaces take together. The program must give up before
  // vm runs, so there is no result and no tick line, and its -1 shows as 255.
  tight.addressSpace = 256u << 20;  // less than the two spaces
  const Outcome r = p.run({"integer"}, tight);
  EXPECT_EQ(r.err, "unable to allocate heap\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 255);
}

// One index into one object. An empty message marks an index in range, and then out and status
// apply; otherwise the run must abort, and status is not looked at.
struct IndexCase {
  std::string mode, index;
  std::string out;  // for an index in range
  int status;
  std::string message;  // for an index out of range
};

// The element read is also the result, so its word gives the status: 10 is stored as 21 and 30 as
// 61, and the character b ends in the character tag 2. The valid range is 0 to length - 1, so for
// three elements 2 passes while 3 and -1 stop the program.
TEST(Entry, RangeCheckAbortsOnEveryIndexOutsideTheObject) {
  Program p("entry", entrySource());
  ASSERT_TRUE(p.built()) << p.log();
  const std::string m = "array/string reference out of range: ";
  const IndexCase cases[] = {
      {"index", "0", "10\n", 21, ""},
      {"index", "2", "30\n", 61, ""},
      {"index", "3", "", 0, m + "3[3]\n"},
      {"index", "-1", "", 0, m + "3[-1]\n"},
      // Would wrap to 1 and 2 if only 32 bits were compared.
      {"index", "4294967297", "", 0, m + "3[4294967297]\n"},
      {"index", "4294967298", "", 0, m + "3[4294967298]\n"},
      {"empty-index", "0", "", 0, m + "0[0]\n"},
      // The immediate empty vector has no header to read: its length is 0 all the same.
      {"immediate-empty-index", "0", "", 0, m + "0[0]\n"},
      {"immediate-empty-index", "-1", "", 0, m + "0[-1]\n"},
      {"string-index", "1", "#\\b\n", 2, ""},
      {"string-index", "3", "", 0, m + "3[3]\n"},
      // What the program wrote before the failure still reaches its file.
      {"printed-index", "3", "so far\n", 0, m + "3[3]\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode + " " + c.index);
    const Outcome r = p.run({c.mode, c.index});
    if (c.message.empty()) {
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, kTicks);
      EXPECT_EQ(r.status, c.status);
    } else {
      EXPECT_EQ(r.signal, SIGABRT);
      // stdout goes to a file and is buffered, so text printed before the abort survives only if
      // it is flushed first.
      EXPECT_EQ(r.out, c.out);
      // The whole of stderr is the message: an aborted run never gets as far as the tick line.
      EXPECT_EQ(r.err, c.message);
    }
  }
}

// ---------------------------------------------------------------- printer

// The program's constants, in the compiler's layouts: strings, two symbols,
// a list, the constant empty vector and a user object.
const char *const kPrinterConstants = R"C(
zolt_string constructed_0 = {STRING_HEADER(3), 3, "foo" };
// symbol foo
zolt_int constructed_1[] = {UPTR(1,1), SYMBOL_HEADER, UPTR0(0), INTCON(0)};
zolt_string constructed_2 = {STRING_HEADER(3), 3, "bar" };
// symbol bar
zolt_int constructed_3[] = {UPTR(3,1), SYMBOL_HEADER, UPTR0(2), INTCON(1)};
zolt_int constructed_4[] = {UPTR(4,4),CONS_HEADER,5,TC_NIL,CONS_HEADER,3,UPTR(4,1)};
zolt_int constructed_5[] = {UPTR(5,1),(0<<8)|TC_VECTOR};
zolt_int constructed_6[] = {UPTR(6,1),UOHEAD(2,1),11,UITAG(0)};
zolt_int constructed_7[] = {INTCON(-3),(zolt_int)ZOLT_TRUE,(zolt_int)ZOLT_FALSE};
zolt_int zolt_internal_symbols[] = {(2<<8)|TC_VECTOR, UPTR(1,1), UPTR(3,1)};

/* Header words the compiler writes as text must be these constants on 8-byte words. */
_Static_assert (STRING_HEADER (0) == 0x110, "length word only");
_Static_assert (STRING_HEADER (4) == 0x110, "four bytes share the length word");
_Static_assert (STRING_HEADER (5) == 0x210, "fifth byte needs a second word");
_Static_assert (STRING_HEADER (12) == 0x210, "");
_Static_assert (STRING_HEADER (13) == 0x310, "");
_Static_assert (CONS_HEADER == 0x218 && SYMBOL_HEADER == 0x21C, "");
_Static_assert (UOTAG (3) == 52 && UOTAG (53) == 252 && UITAG (2) == 0x216, "");
_Static_assert (UOHEAD (2, 1) == 0x22C, "");
_Static_assert (INTCON (-3) == -5 && INTCON (42) == 85, "");
_Static_assert (GET_TYPECODE (0x218) == 24, "");
_Static_assert (HOW_MANY (0, 8) == 0 && HOW_MANY (9, 8) == 2, "");
)C";

const char *const kPrinterBuilders = R"C(
  object * vec (int n, ...) {
    va_list ap;
    object * p = alloc_no_clear (TC_VECTOR, n);
    va_start (ap, n);
    for (int j = 1; j <= n; j++) p[j] = va_arg (ap, object *);
    va_end (ap);
    return p;
  }
  object * nest (int levels, object * inner) {
    while (levels-- > 0) inner = vec (1, inner);
    return inner;
  }
  object * nil = (object *) TC_NIL;
)C";

// No record types are declared by the test, only this table's one answer.
const char *const kLookupField = R"C(
static int lookup_field (int tag, int label) {
  return tag == 2 && label == 4 ? 1 : -1;
}
)C";

// One value to print and the text expected for it. The name appears only when a comparison fails.
struct Form {
  const char *name;
  std::string code;  // leaves the value to print in r0
  std::string printed;
};

// The dots stand inside the closing quote.
std::string cut52(const std::string &shown) { return "\"" + shown + "...\""; }

std::vector<Form> printerForms() {
  // Three lengths around the cut: 51 bytes print whole, while 52 already print with dots although
  // no byte is left out.
  const std::string x51(51, 'x'), x52(52, 'x'), x60(60, 'x');
  // All entries run one after another in the same function, so code that needs r1 sets it itself,
  // and local names are kept inside braces. Some expected values follow from the word layout: an
  // integer n is stored as 2n + 1, so 2^62 becomes 2^63 + 1, which reads back as -2^62. In the
  // dispatch entry the vector matches no case and shows its own type code, 20.
  return {
      {"integer", "r0 = box (-42);", "-42"},
      {"zero", "r0 = box (0);", "0"},
      {"largest integer", "r0 = box (((zolt_int) 1 << 62) - 1);", "4611686018427387903"},
      {"integers wrap at 63 bits", "r0 = box ((zolt_int) 1 << 62);", "-4611686018427387904"},
      {"unbox keeps the sign", "r0 = box (unbox (box (-1)) * 1000);", "-1000"},
      {"character", "r0 = ch ('A');", "#\\A"},
      {"end of file", "r0 = ch (257);", "#\\eof"},
      {"nul", "r0 = ch (0);", "#\\nul"},
      {"tab", "r0 = ch (9);", "#\\tab"},
      {"newline", "r0 = ch (10);", "#\\newline"},
      {"return", "r0 = ch (13);", "#\\return"},
      {"space", "r0 = ch (32);", "#\\space"},
      {"raw high byte", "r0 = ch (0xE9);", "#\\\xE9"},
      {"code above a byte shows its low byte", "r0 = ch (256 + 'q');", "#\\q"},
      {"true", "r0 = (object *) ZOLT_TRUE;", "#t"},
      {"false", "r0 = (object *) ZOLT_FALSE;", "#f"},
      {"empty list", "r0 = (object *) TC_NIL;", "()"},
      {"undefined", "r0 = (object *) ZOLT_UNDEFINED;", "#u"},
      {"empty vector", "r0 = (object *) TC_EMPTY_VECTOR;", "#()"},
      {"fieldless alternative", "r0 = (object *) UITAG(4);", "<u4>"},
      {"null word", "r0 = 0;", "<null>"},
      {"unknown immediate prints nothing", "r0 = (object *) 0x1E;", ""},
      {"string", "r0 = str (\"hello\", 5);", "\"hello\""},
      {"empty string", "r0 = str (\"\", 0);", "\"\""},
      {"double quote escaped", "r0 = str (\"a\\\"b\", 3);", "\"a\\\"b\""},
      {"backslash unchanged", "r0 = str (\"a\\\\b\", 3);", "\"a\\b\""},
      {"control byte in hex", "r0 = str (\"\\a\", 1);", "\"\\0x07\""},
      {"high byte in hex", "r0 = str (\"\\xe9\", 1);", "\"\\0xe9\""},
      {"51 bytes whole", "r0 = str (\"" + x51 + "\", 51);", "\"" + x51 + "\""},
      {"52 bytes cut", "r0 = str (\"" + x52 + "\", 52);", cut52(x52)},
      {"60 bytes cut after 52", "r0 = str (\"" + x60 + "\", 60);", cut52(x52)},
      {"cut counts bytes, not printed text",
       "{ char b[60]; memset (b, 1, 60); r0 = str (b, 60); }", cut52(repeat("\\0x01", 52))},
      {"bytes after a zero byte", "r0 = str (\"a\\0b\", 3);", "\"a\\0x00b\""},
      {"constant string", "r0 = (object *) UPTR0 (0);", "\"foo\""},
      {"symbol", "r0 = (object *) constructed_1[0];", "foo"},
      {"symbol table", "r0 = (object *) zolt_internal_symbols;", "#(foo bar)"},
      {"list", "r0 = cons (box (1), cons (box (2), cons (box (3), nil)));", "(1 2 3)"},
      {"pair", "r0 = cons (box (1), box (2));", "(1 . 2)"},
      {"improper list", "r0 = cons (box (1), cons (box (2), box (3)));", "(1 2 . 3)"},
      {"nested list", "r0 = cons (box (1), cons (cons (box (2), cons (box (3), nil)), nil));",
       "(1 (2 3))"},
      {"list ending in a vector", "r0 = cons (box (1), vec (1, box (2)));", "(1 . #(2))"},
      {"list ending in the word 0", "r0 = cons (box (1), 0);", "(1 . <null>)"},
      // Structures whose printing would restart at depth 0 forever are cut where they repeat.
      {"list holding itself", "r0 = cons (nil, nil); r0[1] = r0;", "((...))"},
      {"vector holding a list holding the vector", "r0 = vec (1, nil); r0[1] = cons (r0, nil);",
       "#((#((...))))"},
      {"two vectors through two lists",
       "r1 = vec (1, nil); r0 = vec (1, cons (r1, nil)); r1[1] = cons (r0, nil);",
       repeat("#((", 4) + "..." + repeat(")", 8)},
      {"list whose tail holds the list", "r0 = cons (box (1), nil); r0[2] = vec (1, r0);",
       "(1 . #((1 . ...)))"},
      {"circular list", "r0 = cons (box (1), cons (box (2), nil)); ((object *) r0[2])[2] = r0;",
       "(1 2 1 ...)"},
      {"list that is its own tail", "r0 = cons (box (1), nil); r0[2] = r0;", "(1 ...)"},
      {"one list twice is no cycle", "r1 = cons (box (1), nil); r0 = cons (r1, cons (r1, nil));",
       "((1) (1))"},
      {"a cycle without lists is cut by depth alone",
       "r0 = allocate (TC_TUPLE, 2); r0[1] = r0; r0[2] = box (1);",
       repeat("<tuple\n1\n", 100) + "<tuple\n...\n..." + repeat(">", 101)},
      {"list of mixed values", "r0 = cons (str (\"a\", 1), cons (ch ('b'), cons (nil, nil)));",
       "(\"a\" #\\b ())"},
      {"constant list", "r0 = (object *) constructed_4[0];", "(1 2)"},
      {"vector", "r0 = vec (2, box (1), box (2));", "#(1 2)"},
      {"constant empty vector", "r0 = (object *) constructed_5[0];", "#()"},
      {"vector of list and string",
       "r0 = vec (2, cons (box (1), cons (box (2), nil)), str (\"x\", 1));", "#((1 2) \"x\")"},
      {"user object", "r0 = alloc_no_clear (UOTAG(3), 2); r0[1] = box (1); r0[2] = box (2);",
       "{u3 1 2}"},
      {"constant user object", "r0 = (object *) constructed_6[0];", "{u1 5 <u0>}"},
      {"field of a user object", "r0 = UOBJ_GET((object *) constructed_6[0],1);", "<u0>"},
      {"record field through lookup_field",
       "r1 = alloc_no_clear (UOTAG(2), 3); r1[1] = box (10); r1[2] = box (20); r1[3] = box (30);"
       " r0 = ((zolt_vector*)r1)->val[lookup_field((GET_TYPECODE(*r1)-TC_USEROBJ)>>2,4)];",
       "20"},
      {"constants in an integer array",
       "r0 = vec (3, (object *) constructed_7[0], (object *) constructed_7[1],"
       " (object *) constructed_7[2]);",
       "#(-3 #t #f)"},
      {"16-bit vector",
       "r0 = alloc_no_clear (TC_VEC16, HOW_MANY (4 + 3 * 2, sizeof (object)));"
       " { zolt_vec16 * v = (zolt_vec16 *) r0; v->len = 3;"
       " v->data[0] = -1; v->data[1] = 2; v->data[2] = 300; }",
       "#16(-1 2 300)"},
      {"empty 16-bit vector", "r0 = alloc_no_clear (TC_VEC16, 1); ((zolt_vec16 *) r0)->len = 0;",
       "#16()"},
      {"buffer", "r0 = alloc_no_clear (TC_BUFFER, 3);", "<buffer 3 words 24 bytes>"},
      {"empty buffer", "r0 = alloc_no_clear (TC_BUFFER, HOW_MANY (0, sizeof (object)));",
       "<buffer 0 words 0 bytes>"},
      {"closure", "r0 = allocate (TC_CLOSURE, 2); r0[1] = &&Lreturn; r0[2] = lenv;",
       "<closure pc=0x? lenv=0xa>"},
      {"tuple", "r0 = allocate (TC_TUPLE, 3); r0[2] = box (1); r0[3] = box (2);",
       "<tuple\n1\n2\n()>"},
      {"tuple and its parent",
       "r1 = allocate (TC_TUPLE, 2); r1[2] = box (2);"
       " r0 = allocate (TC_TUPLE, 2); r0[1] = r1; r0[2] = box (1);",
       "<tuple\n1\n<tuple\n2\n()>>"},
      {"initial continuation", "r0 = k;", "<save pc=0x?\n()\n()>"},
      {"chain of frames",
       "r0 = allocate (TC_SAVE, 4); r0[1] = k; r0[2] = nil; r0[3] = &&Lreturn; r0[4] = box (9);",
       "<save pc=0x?\n()\n<save pc=0x?\n()\n()>>"},
      {"100 levels print whole", "r0 = nest (100, box (7));",
       repeat("#(", 100) + "7" + repeat(")", 100)},
      {"101 levels cut", "r0 = nest (101, box (7));",
       repeat("#(", 101) + "..." + repeat(")", 101)},
      {"102 levels cut at depth 101", "r0 = nest (102, box (7));",
       repeat("#(", 101) + "..." + repeat(")", 101)},
      {"list elements start again at depth 0",
       "r0 = nest (100, cons (nest (100, box (7)), nil));",
       repeat("#(", 100) + "(" + repeat("#(", 100) + "7" + repeat(")", 100) + ")" +
           repeat(")", 100)},
      {"a list itself is cut by depth", "r0 = nest (101, cons (box (1), nil));",
       repeat("#(", 101) + "..." + repeat(")", 101)},
      {"dispatch keys in a switch",
       // Case labels: the tags must be integer constant expressions.
       "{ object * v[] = { box (5), (object *) ZOLT_TRUE, nil, (object *) UITAG(2),"
       " cons (nil, nil), alloc_no_clear (UOTAG(3), 1), vec (1, nil) };"
       "  r0 = nil;"
       "  for (int j = 6; j >= 0; j--) {"
       "    zolt_int key;"
       "    switch (get_case (v[j])) {"
       "    case 0: key = 0; break;"
       "    case ZOLT_TRUE: key = 1; break;"
       "    case TC_NIL: key = 2; break;"
       "    case UITAG(2): key = 3; break;"
       "    case TC_PAIR: key = 4; break;"
       "    case UOTAG(3): key = 5; break;"
       "    default: key = get_case (v[j]); }"
       "    r0 = cons (box (key), r0); } }",
       "(0 1 2 3 4 5 20)"},
      {"dispatch without the integer test",
       "r0 = cons (box (get_case_noint (box (5))), cons (box (get_case_noint (nil)), nil));",
       "(11 10)"},
      {"only false is false",
       "r0 = nil; { object * v[] = { nil, box (0), (object *) ZOLT_UNDEFINED,"
       " (object *) ZOLT_FALSE, (object *) ZOLT_TRUE };"
       "  for (int j = 4; j >= 0; j--) r0 = cons (ZOLT_TEST (ZOLT_IS_TRUE (v[j])), r0); }",
       "(#t #t #t #f #t)"},
      {"immediate tests",
       "r1 = cons (nil, nil); r0 = cons (box (is_immediate (box (0))),"
       " cons (box (is_immediate (r1)), cons (box (get_safe_typecode (ch ('a'))),"
       " cons (box (get_safe_typecode (r1)), cons (box (is_int (box (-7))), nil)))));",
       "(1 0 2 24 1)"},
      {"string words hold the bytes",
       "r0 = (object *) ZOLT_TRUE;"
       " for (zolt_int n = 0; n < 64; n++) {"
       "   zolt_int w = string_tuple_length (n);"
       "   if (w != (zolt_int) (STRING_HEADER (n) >> 8) || w * 8 < 4 + n || (w - 1) * 8 >= 4 + n)"
       "     r0 = box (n); }",
       "#t"},
  };
}

// Puts every form into one program, since building one for each would start gcc each time. Each
// value is followed by a line with @@, at which the output is split again. Addresses are masked
// before the split; the pattern asks for at least five hex digits, so short ones such as \0x07 and
// lenv=0xa stay comparable.
TEST(Printer, ShowsEveryForm) {
  const std::vector<Form> forms = printerForms();
  Source src;
  // The vec builder takes a variable number of arguments and needs this header, which must come
  // before the template.
  src.includes = "#include <stdarg.h>\n";
  src.constants = kPrinterConstants;
  src.registers = 2;
  src.body = kBuilders + kPrinterBuilders;
  for (const Form &f : forms)
    src.body += "  " + f.code + "\n  dump_object (r0, 0);\n  fputs (\"\\n@@\\n\", stdout);\n";
  // A last known result gives the run a fixed status, 14, and a text that no separator follows.
  src.body += "  r0 = (object *) ZOLT_UNDEFINED;\n  ZOLT_RETURN(0);\n";
  src.after = kLookupField;
  Program p("printer", src);
  ASSERT_TRUE(p.built()) << p.log();
  // With records: lookup_field is called in vm before its definition.
  EXPECT_EQ(p.log(), "");

  const Outcome r = p.run({});
  EXPECT_EQ(r.status, 14);
  EXPECT_EQ(r.err, kTicks);
  // Addresses differ from run to run.
  const std::string out = std::regex_replace(r.out, std::regex("0x[0-9a-f]{5,}"), "0x?");
  std::vector<std::string> shown;
  size_t from = 0;
  // The separator is four characters long, so the next piece starts at + 4. It includes the
  // newline before the @@, which keeps that newline out of the piece.
  for (size_t at; (at = out.find("\n@@\n", from)) != std::string::npos; from = at + 4)
    shown.push_back(out.substr(from, at - from));
  // After the last separator comes what the program prints for its own result.
  EXPECT_EQ(out.substr(from), "#u\n");
  // The counts must agree before the loop below uses one index for both vectors. A crash halfway
  // through the forms shows up here with the output so far.
  ASSERT_EQ(shown.size(), forms.size()) << out;
  for (size_t i = 0; i < forms.size(); i++) EXPECT_EQ(shown[i], forms[i].printed) << forms[i].name;
}

// Data nested past what the C stack holds: list elements and tails start again at depth 0, so only the
// heap bounds the nesting. argv[1] picks the structure, argv[2] its levels.
const char *const kDeepPrintBody = R"C(
  const char * mode = argv[1];
  zolt_int n = strtoll (argv[2], 0, 10);
  r0 = nil;
  if (!strcmp (mode, "lists"))
    for (zolt_int j = 0; j < n; j++) r0 = cons (r0, nil);
  if (!strcmp (mode, "tails"))
    for (zolt_int j = 0; j < n; j++) r0 = cons (box (1), vec (1, r0));
  if (!strcmp (mode, "cycle")) {
    /* Each list leads back to the vector through a different slot. */
    r0 = vec (2, nil, nil);
    r0[1] = cons (r0, nil);
    r0[2] = cons (r0, nil);
  }
  dump_object (r0, 0);
  fputc ('\n', stdout);
  ZOLT_RETURN(0);
)C";

// One structure, its depth and the memory it may use. A limit of 0 leaves the address space alone.
struct DeepPrintCase {
  const char *mode;
  int levels;
  rlim_t addressSpace;
  std::string printed;  // twice, by the body and as the result; empty: the printer gives up
};

// Builds one program and lets its arguments choose the structure. Data that is merely deep has to
// print completely; a cycle, or a depth the printer's stack cannot grow to, has to end in an abort
// with a message instead of a crash.
TEST(Printer, DeepDataPrintsOrStopsWithAMessage) {
  Source src;
  src.includes = "#include <stdarg.h>\n";
  src.constants = kNoSymbols;
  src.registers = 1;
  src.body = kBuilders + kPrinterBuilders + kDeepPrintBody;
  Program p("deep", src);
  ASSERT_TRUE(p.built()) << p.log();
  const int lists = 1000000, tails = 600000;
  // Each list level adds one parenthesis on either side of the innermost (). Each tail level adds
  // a list and a vector, hence "(1 . #(" and "))". The last limit is 440 * 2^20, about 461 million
  // bytes, which leaves roughly 61 million beside the two spaces for everything else.
  const DeepPrintCase cases[] = {
      {"lists", lists, 0, repeat("(", lists) + "()" + repeat(")", lists)},
      // Twice the frames of the levels: past the point where the printer looks for a cycle.
      {"tails", tails, 0, repeat("(1 . #(", tails) + "()" + repeat("))", tails)},
      {"cycle", 0, 0, ""},
      // The two spaces take 400 MB; the printer's stack cannot grow to what the lists need.
      {"lists", lists, 440u << 20, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.addressSpace));
    RunOptions options;
    options.addressSpace = c.addressSpace;
    const Outcome r = p.run({c.mode, std::to_string(c.levels)}, options);
    if (!c.printed.empty()) {
      EXPECT_EQ(r.signal, 0);
      // The texts run to millions of characters, so they are compared inside EXPECT_TRUE and a
      // failure prints the first 200 of what was read, not both in full.
      EXPECT_TRUE(r.out == c.printed + "\n" + c.printed + "\n") << r.out.substr(0, 200);
      EXPECT_EQ(r.err, kTicks);
    } else {
      EXPECT_EQ(r.signal, SIGABRT);
      EXPECT_EQ(r.err, "object nested too deeply to print\n");
      // Searching backwards from position 0 can only match at the start, so this checks a prefix.
      // How much more was printed before the abort is left open.
      EXPECT_EQ(r.out.rfind(c.mode == std::string("cycle") ? "#((#((...) (#((" : "(((((", 0), 0u)
          << r.out.substr(0, 200);
    }
  }
}

// ---------------------------------------------------------------- collector

// Live across every check: a shared string, a tuple that is its own parent,
// a vector refreshed with new pairs, a buffer of no words right before a pair,
// a closure, an environment, a frame with a saved register and a constant.
const char *const kCollectorBody = R"C(
  zolt_int n = argc > 1 ? strtoll (argv[1], 0, 10) : 0;
  const char * mode = argc > 2 ? argv[2] : "";
  int clearing = getenv ("ZOLT_TEST_CLEAR") != 0;

  if (!strcmp (mode, "live")) {
    r0 = (object *) TC_NIL;
    for (;;) {
      check_heap (1);
      t = alloc_no_clear (TC_PAIR, 2); t[1] = box (1); t[2] = r0; r0 = t;
    }
  }
  if (!strcmp (mode, "ensure")) {
    /* argv[3]: keep the ten-million-word buffer alive; argv[4]: words asked for */
    zolt_int keep = strtoll (argv[3], 0, 10), size = strtoll (argv[4], 0, 10);
    r0 = alloc_no_clear (TC_BUFFER, 10000000);
    ensure_heap (keep, size);
    t = alloc_no_clear (TC_VECTOR, size);
    t[size] = box (1);
    r0 = box (GET_TUPLE_LENGTH (t[0]));
    ZOLT_RETURN(0);
  }

  if (!strcmp (mode, "negative")) {
    /* argv[3]: the allocator; argv[4]: the size it is given */
    zolt_int size = strtoll (argv[4], 0, 10);
    fputs ("before\n", stdout);
    if (!strcmp (argv[3], "ensure"))
      ensure_heap (0, size);
    else if (!strcmp (argv[3], "allocate"))
      r0 = allocate (TC_VECTOR, size);
    else
      r0 = alloc_no_clear (TC_VECTOR, size);
    fputs ("returned\n", stdout);
    r0 = box (0);
    ZOLT_RETURN(0);
  }

  if (!strcmp (mode, "edge")) {
    /* argv[3]: which check; argv[4]: words left below the limit; argv[5]: words asked for.
       r0 is an object of no words right before the pair in r1; r2 lies beyond the count. */
    zolt_int room = strtoll (argv[4], 0, 10), size = strtoll (argv[5], 0, 10);
    r0 = allocate (TC_VECTOR, 0);
    r1 = cons (box (1), (object *) TC_NIL);
    r2 = r1;
    object * old = r1;
    freep = limit - room;
    if (!strcmp (argv[3], "check"))
      check_heap (2);
    else
      ensure_heap (2, size);
    printf ("moved %d stale %d ", r1 != old, r2 == old);
    dump_object (r0, 0); fputc (' ', stdout);
    dump_object (r1, 0); fputc ('\n', stdout);
    r0 = box (0);
    ZOLT_RETURN(0);
  }

  if (!strcmp (mode, "kinds")) {
    /* A symbol, and raw data whose words look like an address in the space:
       a buffer, a string and a 16-bit vector, all held by one user object. */
    object * name = str ("sym", 3);
    object * raw[2] = { name, (object) ((object *) name + 1) };
    /* 4 bytes, then an address: it fills the second word after the header */
    char bytes[4 + sizeof (object)] = "abcd";
    memcpy (bytes + 4, raw, sizeof (object));
    r0 = alloc_no_clear (TC_SYMBOL, 2); r0[1] = name; r0[2] = box (7);
    r1 = alloc_no_clear (TC_BUFFER, 2); r1[1] = raw[0]; r1[2] = raw[1];
    r2 = str (bytes, sizeof bytes);
    r3 = alloc_no_clear (TC_VEC16, HOW_MANY (4 + sizeof bytes, sizeof (object)));
    ((zolt_vec16 *) r3)->len = sizeof bytes / 2;
    memcpy (((zolt_vec16 *) r3)->data, bytes, sizeof bytes);
    t = alloc_no_clear (UOTAG (5), 4); t[1] = r0; t[2] = r1; t[3] = r2; t[4] = r3;
    r0 = t;
    for (int j = 0; j < 3; j++) { freep = limit; check_heap (1); }
    object * sym = r0[1], * buf = r0[2], * s = r0[3], * v = r0[4];
    object * checks[] = {
      ZOLT_TEST (GET_TYPECODE (r0[0]) == UOTAG (5) && sym[2] == box (7)),
      ZOLT_TEST (buf[1] == raw[0] && buf[2] == raw[1]),
      ZOLT_TEST (((zolt_string *) s)->len == sizeof bytes
                 && !memcmp (((zolt_string *) s)->data, bytes, sizeof bytes)),
      ZOLT_TEST (((zolt_vec16 *) v)->len == sizeof bytes / 2
                 && !memcmp (((zolt_vec16 *) v)->data, bytes, sizeof bytes)),
      ZOLT_TEST (r0 >= heap0 && r0 < heap0 + heap_size && sym[1] != name),
    };
    dump_object (sym, 0); fputc (' ', stdout);
    dump_object (buf, 0); fputc (' ', stdout);
    for (int j = 0; j < 5; j++) { dump_object (checks[j], 0); fputc (' ', stdout); }
    fputc ('\n', stdout);
    r0 = box (0);
    ZOLT_RETURN(0);
  }

  if (!strcmp (mode, "beyond")) {
    /* the words past the registers hold an address into the middle of a string */
    top = str ("abcdefgh", 8);
    for (int j = 3; j < 20; j++) heap1[j] = (object) ((object *) top + 1);
    freep = limit;
    check_heap (12);
    dump_object (top, 0); fputc ('\n', stdout);
    r0 = box (0);
    ZOLT_RETURN(0);
  }

  if (clearing) {
    int ok = 1;
    for (object * p = freep; p < heap0 + heap_size; p++)
      if ((zolt_int) *p != TC_NIL) ok = 0;
    puts (ok ? "fresh space cleared" : "fresh space not cleared");
  }

  r6 = box (0);
  r0 = str ("shared", 6);
  r1 = allocate (TC_TUPLE, 3); r1[1] = r1; r1[2] = r0; r1[3] = (object) UPTR0 (0);
  r2 = allocate (TC_VECTOR, 10);
  r3 = alloc_no_clear (TC_BUFFER, 0);
  r4 = alloc_no_clear (TC_PAIR, 2); r4[1] = box (42); r4[2] = r0;
  r5 = allocate (TC_CLOSURE, 2); r5[1] = &&Lentered; r5[2] = r1;
  lenv = allocate (TC_TUPLE, 2); lenv[2] = r4;
  t = allocate (TC_SAVE, 4); t[1] = k; t[2] = lenv; t[3] = &&Lback; t[4] = r0; k = t;

  for (zolt_int j = 0; j < n; j++) {
    check_heap (7);
    t = alloc_no_clear (TC_PAIR, 2); t[1] = box (j); t[2] = r0;
    r2[1 + j % 10] = t;
    r6 = box (unbox (r6) + j);
  }

  if (clearing) {
    int ok = 1;
    for (size_t j = 0; j < heap_size; j++)
      if ((zolt_int) heap1[j] != TC_NIL) ok = 0;
    for (object * p = freep; p < heap0 + heap_size; p++)
      if ((zolt_int) *p != TC_NIL) ok = 0;
    puts (ok ? "spaces cleared" : "spaces not cleared");
  }

  dump_object (r2, 0); fputc ('\n', stdout);
  dump_object (r4, 0); fputc ('\n', stdout);
  dump_object (r3, 0); fputc ('\n', stdout);
  dump_object (r0, 0); fputc ('\n', stdout);
  {
    int same = 1;
    for (int j = 1; j <= 10; j++)
      if (((object *) r2[j])[2] != r0) same = 0;
    object * checks[] = {
      ZOLT_TEST (r1[1] == r1),
      ZOLT_TEST (r1[2] == r0),
      ZOLT_TEST (r4[2] == r0),
      ZOLT_TEST (same),
      ZOLT_TEST ((zolt_int) r1[3] == UPTR0 (0)),
      ZOLT_TEST (r5[2] == r1),
      ZOLT_TEST (lenv[2] == r4),
      ZOLT_TEST (k[2] == lenv && k[4] == r0 && k[3] == &&Lback),
      ZOLT_TEST (r0 >= heap0 && r0 < heap0 + heap_size),
    };
    for (int j = 0; j < 9; j++) { dump_object (checks[j], 0); fputc (' ', stdout); }
    fputc ('\n', stdout);
  }
  goto *r5[1];
Lentered:
  puts ("entered");
  result = r6;
  goto *k[3];
Lback:
  lenv = k[2];
  k = k[1];
  r0 = result;
  ZOLT_RETURN(0);
)C";

// One program for all the collector tests: the first argument is the number of pairs to allocate,
// the second picks a mode, and without a mode the body goes through to the long loop.
Source collectorSource() {
  Source s;
  // A constructor function runs before main, so the two clearing switches are set before the
  // program gets to vm. The environment variable chooses them, which lets one source serve the
  // runs with clearing and those without.
  s.constants = std::string(R"C(
zolt_string constructed_0 = {STRING_HEADER(8), 8, "constant" };
__attribute__ ((constructor)) static void clearing_from_environment (void) {
  if (getenv ("ZOLT_TEST_CLEAR")) clear_fromspace = clear_tospace = 1;
}
)C") + kNoSymbols;
  // The body names r0 to r6, and the loop passes the same number to check_heap so that all of them
  // are roots.
  s.registers = 7;
  s.body = kBuilders + kCollectorBody;
  return s;
}

// Roots 3 + 7 registers; environment 3, our frame 5, initial frame 4, string 3,
// tuple 4, vector 11, empty buffer 2, pair 3, closure 3, ten pairs 30.
const std::string kLiveLine = "[gc...collected 78 words]";

// Builds the output for n pairs. Pair j goes into slot j % 10, so for the text to list n - 10 to n
// - 1 in rising order, n has to be a multiple of 10 and at least 10. The last number is the sum of
// 0 to n - 1: each pass adds j to a register that must survive the collections.
std::string expectedCollectorOut(long n, bool clearing) {
  std::string out = clearing ? "fresh space cleared\n" : "";
  if (clearing) out += "spaces cleared\n";
  out += "#(";
  for (long j = n - 10; j < n; j++) out += (j > n - 10 ? " (" : "(") + std::to_string(j) + " . \"shared\")";
  out += ")\n(42 . \"shared\")\n<buffer 0 words 0 bytes>\n\"shared\"\n";
  // The nine checks print before the jump through the closure, and "entered" shows that the code
  // address in it survived. The sum comes last, after the jump back through the saved frame.
  out += repeat("#t ", 9) + "\nentered\n" + std::to_string(n * (n - 1) / 2) + "\n";
  return out;
}

// Every line but the last must be the same collection message. A count that grew or shrank between
// collections would mean that dead objects were kept or live ones lost.
void expectCollections(const std::string &err, size_t atLeast) {
  std::istringstream lines(err);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  // This also makes sure there is a last line before it is used. On failure it leaves this helper
  // alone, and the calling test goes on.
  ASSERT_GE(all.size(), atLeast + 1) << err;
  for (size_t i = 0; i + 1 < all.size(); i++) EXPECT_EQ(all[i], kLiveLine);
  EXPECT_EQ(all.back() + "\n", kTicks);
}

// 20 million pairs of three words need 60 million words, and a space holds 25 million, so at least
// two collections must happen while the graph stays reachable. The build with -O repeats the run
// because the optimizer may keep registers and locals in other places.
TEST(Collector, KeepsTheGraphAcrossCollections) {
  const long n = 20000000;  // three words each: more than two full spaces
  // The result is the sum as a stored integer, 2 * sum + 1, of which the exit status keeps the low
  // byte. The low byte of n is 0 here, so the status comes out as 1.
  const int status = static_cast<int>((static_cast<uint64_t>(n * (n - 1) / 2) * 2 + 1) & 0xFF);
  for (const char *flags : {"", "-O"}) {
    SCOPED_TRACE(flags);
    Program p("collector", collectorSource(), flags);
    ASSERT_TRUE(p.built()) << p.log();
    const Outcome r = p.run({std::to_string(n)});
    EXPECT_EQ(r.out, expectedCollectorOut(n, false));
    expectCollections(r.err, 2);
    EXPECT_EQ(r.status, status);
  }
}

// 30 million words pass one full space, so at least one collection happens. The program itself
// checks the free words, before the allocations and after the loop, and prints what it found.
TEST(Collector, ClearsBothSpacesWhenAsked) {
  const long n = 10000000;
  Program p("collector", collectorSource());
  ASSERT_TRUE(p.built()) << p.log();
  RunOptions clear;
  clear.env = {{"ZOLT_TEST_CLEAR", "1"}};
  const Outcome r = p.run({std::to_string(n)}, clear);
  EXPECT_EQ(r.out, expectedCollectorOut(n, true));
  expectCollections(r.err, 1);
}

// A count above the program's registers saves none of them (the generated
// switch has no such case), but the root words it names must not be read
// from stale memory either.
TEST(Collector, CountBeyondTheRegistersKeepsNothingStale) {
  Program p("collector", collectorSource());
  ASSERT_TRUE(p.built()) << p.log();
  const Outcome r = p.run({"0", "beyond"});
  // The string is held by top alone and has to come through intact, although the words after the
  // root area hold an address into its middle.
  EXPECT_EQ(r.out, "\"abcdefgh\"\n0\n");
  // 3 + 12 root words, the string 3, the initial frame 4.
  EXPECT_EQ(r.err, "[gc...collected 22 words]\n" + kTicks);
}

// Raw data is copied word for word and never read as values.
TEST(Collector, CopiesEveryKindOfObject) {
  Program p("collector", collectorSource());
  ASSERT_TRUE(p.built()) << p.log();
  // This mode forces three collections in a row by moving freep up to the limit before each check.
  const Outcome r = p.run({"0", "kinds"});
  // The five checks cover the symbol's value, the bytes of the three raw objects, and the move
  // itself: the user object lies in the current space and the symbol's name has a new address.
  EXPECT_EQ(r.out, "sym <buffer 2 words 16 bytes> " + repeat("#t ", 5) + "\n0\n");
  // 3 + 1 root words, the initial frame 4, the user object 5, the symbol 3 and
  // its name 2, the buffer 3, the string 3, the 16-bit vector 3.
  EXPECT_EQ(r.err, repeat("[gc...collected 27 words]\n", 3) + kTicks);
}

// The numbers are kept as text because they are passed on as program arguments.
struct EdgeCase {
  std::string check, room, size;
  bool collects;
};

// The room is the number of words between freep and the limit. check_heap collects only when none
// is left. ensure_heap needs the size plus a header and one word more: for 5 words, 7 left is
// enough and 6 is not. An object of no words still takes two, so the pair behind it must be found
// at the right place.
TEST(Collector, ChecksCollectExactlyAtTheLimit) {
  Program p("collector", collectorSource());
  ASSERT_TRUE(p.built()) << p.log();
  const EdgeCase cases[] = {
      {"check", "1", "0", false},
      {"check", "0", "0", true},
      // Collects when no more than size + 1 words remain below the limit.
      {"ensure", "7", "5", false},
      {"ensure", "6", "5", true},
      {"ensure", "2", "0", false},
      {"ensure", "1", "0", true},
      {"ensure", "0", "0", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.check + " room " + c.room + " size " + c.size);
    const Outcome r = p.run({"0", "edge", c.check, c.room, c.size});
    // The register beyond the count keeps the old address.
    EXPECT_EQ(r.out, std::string(c.collects ? "moved 1" : "moved 0") + " stale 1 #() (1)\n0\n");
    // 3 + 2 root words, the empty vector 2, the pair 3, the initial frame 4.
    EXPECT_EQ(r.err, (c.collects ? "[gc...collected 14 words]\n" : "") + kTicks);
    // The body ends with the integer 0, whose word is 1.
    EXPECT_EQ(r.status, 1);
  }
}

// The arguments of one run and whether its data fits into a space.
struct HeapCase {
  std::vector<std::string> args;
  bool fits;
};

// A space holds 25 million words. With a dead buffer of 10 million, a request for 20 million fits
// after a collection. Kept alive, the buffer leaves too little room, and 30 million can never fit.
// The "live" mode holds on to every pair it makes, so collecting frees nothing and it must stop in
// the end.
TEST(Collector, StopsWithAMessageWhenTheSpaceIsTooSmall) {
  Program p("collector", collectorSource());
  ASSERT_TRUE(p.built()) << p.log();
  const HeapCase cases[] = {
      {{"0", "live"}, false},
      // The ten million dead words go, then the request fits.
      {{"0", "ensure", "0", "20000000"}, true},
      {{"0", "ensure", "1", "20000000"}, false},
      {{"0", "ensure", "0", "30000000"}, false},
  };
  for (const auto &c : cases) {
    // The "live" case has just two arguments, so the others are added only where they exist.
    SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[2] + " " + c.args[3] : ""));
    const Outcome r = p.run(c.args);
    if (c.fits) {
      EXPECT_EQ(r.out, c.args[3] + "\n");
      EXPECT_EQ(r.signal, 0);
    } else {
      EXPECT_EQ(r.signal, SIGABRT);
      // The message is searched for instead of compared, because collection lines may stand before
      // it.
      EXPECT_NE(r.err.find("out of memory"), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
}

// A negative size (generated code passes vector lengths) stops the program before any word is
// written: the room test would wrap, and a header with a huge length passes every range check.
TEST(Collector, RefusesNegativeSizes) {
  // The second build adds the sanitizers, so overflow in the size arithmetic or a write outside
  // the heap ends the run with another report before the expected message could match.
  for (const char *flags : {"", "-fsanitize=address,undefined -fno-sanitize-recover=all"}) {
    SCOPED_TRACE(flags);
    Program p("collector", collectorSource(), flags);
    ASSERT_TRUE(p.built()) << p.log();
    for (const char *allocator : {"ensure", "allocate", "alloc_no_clear"}) {
      // Small negative numbers can cancel against the words added for a header, and the last one
      // is the smallest 64-bit integer, which overflows when negated or lowered.
      for (const char *size : {"-1", "-2", "-5", "-9223372036854775808"}) {
        SCOPED_TRACE(std::string(allocator) + " " + size);
        const Outcome r = p.run({"0", "negative", allocator, size});
        EXPECT_EQ(r.signal, SIGABRT);
        // "before" must reach the file, and "returned" must not: the allocator has to stop the
        // program itself.
        EXPECT_EQ(r.out, "before\n");
        EXPECT_EQ(r.err, std::string("negative allocation size: ") + size + "\n");
      }
      // The smallest size still allocates.
      const Outcome r = p.run({"0", "negative", allocator, "0"});
      EXPECT_EQ(r.out, "before\nreturned\n0\n");
      // Size 0 is allowed and leads to the normal end, whose result 0 gives status 1.
      EXPECT_EQ(r.status, 1);
    }
  }
}

// ---------------------------------------------------------------- heap image

const char *const kImageBody = R"C(
  const char * mode = argv[1];
  char * path = argv[2];

  if (!strcmp (mode, "load")) { r0 = load_image (path); ZOLT_RETURN(0); }
  if (!strcmp (mode, "dump")) { r0 = box (dump_image (path, (object *) TC_NIL)); ZOLT_RETURN(0); }
  if (!strcmp (mode, "raw")) {
    /* Raw words that hold an address inside the space the image is written from. */
    object * inside = (object) (heap1 + 10);
    char bytes[4 + sizeof (object)] = "abcd";
    memcpy (bytes + 4, &inside, sizeof inside);
    r1 = alloc_no_clear (TC_BUFFER, 1); r1[1] = inside;
    r2 = str (bytes, sizeof bytes);
    r3 = alloc_no_clear (TC_VEC16, HOW_MANY (4 + sizeof bytes, sizeof (object)));
    ((zolt_vec16 *) r3)->len = sizeof bytes / 2;
    memcpy (((zolt_vec16 *) r3)->data, bytes, sizeof bytes);
    t = alloc_no_clear (UOTAG (1), 3); t[1] = r1; t[2] = r2; t[3] = r3;
    dump_image (path, t);
    r0 = load_image (path);
    object * checks[] = {
      ZOLT_TEST (((object *) r0[1])[1] == inside),
      ZOLT_TEST (!memcmp (((zolt_string *) r0[2])->data, bytes, sizeof bytes)),
      ZOLT_TEST (!memcmp (((zolt_vec16 *) r0[3])->data, bytes, sizeof bytes)),
    };
    for (int j = 0; j < 3; j++) { dump_object (checks[j], 0); fputc (' ', stdout); }
    fputc ('\n', stdout);
    r0 = box (0);
    ZOLT_RETURN(0);
  }

  lenv = allocate (TC_TUPLE, 2); lenv[2] = box (5);
  r0 = str ("kept", 4);
  r1 = alloc_no_clear (TC_PAIR, 2); r1[1] = r0; r1[2] = r0;
  r3 = allocate (TC_CLOSURE, 2); r3[1] = &&Lresumed; r3[2] = lenv;
  r2 = alloc_no_clear (TC_VECTOR, 4); r2[1] = r1; r2[2] = r1; r2[3] = (object) UPTR0 (0); r2[4] = r3;
  top = allocate (TC_TUPLE, 3); top[2] = r2; top[3] = r1;
  t = allocate (TC_SAVE, 4); t[1] = k; t[2] = lenv; t[3] = &&Lback; t[4] = r1; k = t;
  r4 = alloc_no_clear (TC_PAIR, 2); r4[1] = box (99); r4[2] = r2;

  r5 = box (dump_image (path, r4));
  printf ("dumped %ld words\n", (long) unbox (r5));

  lenv = k = top = (object *) TC_NIL;
  r0 = r1 = r2 = r3 = r4 = (object *) TC_NIL;
  r4 = load_image (path);
  r0 = top[2];
  r1 = top[3];
  r3 = r0[4];

  for (int round = 0; round < 2; round++) {
    object * checks[] = {
      ZOLT_TEST (r4[2] == r0),
      ZOLT_TEST (r0[1] == r1 && r0[2] == r1),
      ZOLT_TEST (r1[1] == r1[2]),
      ZOLT_TEST ((zolt_int) r0[3] == UPTR0 (0)),
      ZOLT_TEST (r3[1] == &&Lresumed && r3[2] == lenv),
      ZOLT_TEST (lenv[2] == box (5)),
      ZOLT_TEST (k[2] == lenv && k[3] == &&Lback && k[4] == r1),
      ZOLT_TEST (r4 >= heap0 && r4 < heap0 + heap_size),
    };
    dump_object (r4[1], 0); fputc (' ', stdout);
    dump_object (r1, 0); fputc (' ', stdout);
    dump_object (r0[3], 0); fputc ('\n', stdout);
    for (int j = 0; j < 8; j++) { dump_object (checks[j], 0); fputc (' ', stdout); }
    fputc ('\n', stdout);
    /* the loaded heap must survive a collection */
    gc_flip (5);
  }
  goto *r3[1];
Lresumed:
  result = box (1);
  goto *k[3];
Lback:
  lenv = k[2];
  k = k[1];
  r0 = (object *) ZOLT_UNDEFINED;
  ZOLT_RETURN(0);
)C";

// The body uses r0 to r5. The constant string lies outside the heap, so a pointer to it must come
// through the image unchanged.
Source imageSource() {
  Source s;
  s.constants = "zolt_string constructed_0 = {STRING_HEADER(5), 5, \"const\" };\n" + kNoSymbols;
  s.registers = 6;
  s.body = kBuilders + kImageBody;
  return s;
}

// The name "roundtrip" matches none of the special modes, so the body builds its graph, writes it,
// clears the registers and roots, and loads it back. The dump collects first and counts 4 + 3 + 5
// + 4 + 4 + 5 + 3 + 2 + 3 + 3 = 36 words. Each of the two forced collections afterwards counts 36
// - 4 + 8 = 40.
TEST(Image, RoundTripInOneExecutable) {
  Program p("image", imageSource());
  ASSERT_TRUE(p.built()) << p.log();
  const Outcome r = p.run({"roundtrip", "heap.img"});
  // 4 roots; environment 3, our frame 5, initial frame 4, top 4, vector 5,
  // pair 3, string 2, closure 3, saved pair 3.
  const std::string checks = "99 (\"kept\" . \"kept\") \"const\"\n" + repeat("#t ", 8) + "\n";
  // The checks are printed twice, once straight after loading and once after a further collection.
  // Reaching #u needs both the closure's and the frame's code address to work again.
  EXPECT_EQ(r.out, "dumped 36 words\n" + checks + checks + "#u\n");
  // The later collections keep 3 roots and 5 registers instead of 4 roots.
  EXPECT_EQ(r.err, "[gc...collected 36 words]\nsize=36\n[gc...collected 40 words]\n"
                   "[gc...collected 40 words]\n" + kTicks);
  EXPECT_EQ(r.status, 14);
  // Just the start of the text line is compared; the digits after 0x are left open.
  EXPECT_TRUE(slurp(p.dir() / "heap.img").starts_with("(zolt image 8 0x"));
}

// The three raw objects hold a word that looks like an address in the space being written. The
// body compares them with the original bytes after loading, so adjusting such a word as if it were
// a pointer would turn a check false.
TEST(Image, LeavesRawDataAlone) {
  Program p("image", imageSource());
  ASSERT_TRUE(p.built()) << p.log();
  const Outcome r = p.run({"raw", "raw.img"});
  EXPECT_EQ(r.out, repeat("#t ", 3) + "\n0\n");
  // 4 roots; initial frame 4, user object 4, buffer 2, string 3, 16-bit vector 3.
  EXPECT_EQ(r.err, "[gc...collected 20 words]\nsize=20\n" + kTicks);
}

// The eight bytes of w as they lie in this machine's memory, for writing image words by hand.
std::string word(uint64_t w) { return std::string(reinterpret_cast<const char *>(&w), 8); }

// One damaged image and everything the program must say about it on stderr before it aborts.
struct BadImage {
  const char *name;
  std::string bytes;  // empty name of a file never written
  std::string message;
};

// Each case overwrites bad.img and starts the program again to load it. The message is compared in
// full, so a damaged image must not set off a collection or print ticks either.
TEST(Image, RefusesFilesItCannotTrust) {
  Program p("image", imageSource());
  ASSERT_TRUE(p.built()) << p.log();
  {
    // A real dump gives the image that is shortened below. Only the absence of a signal matters
    // here, as the status is the low byte of the word count.
    const Outcome r = p.run({"dump", "good.img"});
    ASSERT_EQ(r.signal, 0) << r.err;
  }
  const std::string good = slurp(p.dir() / "good.img");
  // The start of the handmade images: one line of text, after which the cases add a word 0x10000,
  // a count of words and the words themselves.
  const std::string text = "(zolt image 8 0x10000)\n";
  const std::string bad = "heap image bad.img is truncated or does not fit the heap\n";
  // The counts lie just outside the limits: 25000001 is one more than a space holds, and 3 is one
  // less than the 4 root words. The last case has an acceptable count of 6, so it passes that test
  // and prints its size. After the four roots it then holds a vector header that claims 100 words
  // where one is left.
  const BadImage cases[] = {
      {"empty file", "", bad},
      {"ends inside the text line", "(zolt image 8", bad},
      {"ends inside quoted text", "(zolt \"image", bad},
      {"ends before the words", good.substr(0, good.size() - 8), bad},
      {"count beyond the heap", text + word(0x10000) + word(25000001) + word(0), bad},
      {"count below the roots", text + word(0x10000) + word(3) + repeat(word(0xA), 3), bad},
      {"object runs past the end",
       text + word(0x10000) + word(6) + repeat(word(0xA), 4) + word((100 << 8) | 20) + word(0xA),
       "size=6\nheap image is corrupt\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    spit(p.dir() / "bad.img", c.bytes);
    // The load is the whole program, so a damaged file that was accepted would end normally and
    // fail the check for a signal.
    const Outcome r = p.run({"load", "bad.img"});
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(r.err, c.message);
  }
  {
    SCOPED_TRACE("missing file");
    // A file that does not exist aborts without any text, unlike a damaged one.
    const Outcome r = p.run({"load", "missing.img"});
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(r.err, "");
  }
  {
    SCOPED_TRACE("dump where no file can be made");
    // The directories in this path do not exist, so the file cannot be created. The message
    // repeats the path as given.
    const Outcome r = p.run({"dump", "no/such/dir/x.img"});
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(r.err, "unable to create heap image no/such/dir/x.img\n");
  }
}

// ---------------------------------------------------------------- vector constants

// A vector constant and a quoted list holding one, listed as the compiler lists them. The body stores
// heap objects that nothing else refers to into their slots.
const char *const kConstantVectorsBody = R"C(
  const char * mode = argv[1];
  char * path = argc > 2 ? argv[2] : "";
  object * v = (object *) constructed_1[0];
  object * w = (object *) ((object *) constructed_2[0])[1];

  if (!strcmp (mode, "collect")) {
    v[1] = cons (str ("heap", 4), (object *) TC_NIL);
    w[1] = ((object *) v[1])[1];
    object * old = v[1];
    for (int j = 0; j < 3; j++) { freep = limit; check_heap (0); }
    object * checks[] = {
      ZOLT_TEST (v[1] != old && (object *) v[1] >= heap0 && (object *) v[1] < heap0 + heap_size),
      ZOLT_TEST (w[1] == ((object *) v[1])[1]),
      ZOLT_TEST (v[2] == box (3) && (object *) constructed_1[0] == v),
    };
    dump_object (v, 0); fputc (' ', stdout);
    dump_object ((object *) constructed_2[0], 0); fputc ('\n', stdout);
    for (int j = 0; j < 3; j++) { dump_object (checks[j], 0); fputc (' ', stdout); }
    fputc ('\n', stdout);
    r0 = box (0);
    ZOLT_RETURN(0);
  }
  if (!strcmp (mode, "dump")) {
    v[1] = cons (str ("dumped", 6), (object *) TC_NIL);
    r0 = box (dump_image (path, v[1]));
    ZOLT_RETURN(0);
  }
  if (!strcmp (mode, "load")) {
    /* Another run: the image does not carry the constants. */
    r0 = load_image (path);
    dump_object (v, 0); fputc (' ', stdout);
    dump_object (r0, 0); fputc ('\n', stdout);
    r0 = box (0);
    ZOLT_RETURN(0);
  }
  /* A load in the run that dumped: the slot shares the loaded copy of what it held. */
  v[1] = cons (str ("dumped", 6), (object *) TC_NIL);
  w[1] = ((object *) v[1])[1];
  dump_image (path, v[1]);
  r0 = load_image (path);
  for (int round = 0; round < 2; round++) {
    object * checks[] = {
      ZOLT_TEST (v[1] == r0),
      ZOLT_TEST (w[1] == r0[1]),
      ZOLT_TEST (r0 >= heap0 && r0 < heap0 + heap_size),
    };
    dump_object (v, 0); fputc (' ', stdout);
    for (int j = 0; j < 3; j++) { dump_object (checks[j], 0); fputc (' ', stdout); }
    fputc ('\n', stdout);
    freep = limit;
    check_heap (1);
  }
  r0 = box (0);
  ZOLT_RETURN(0);
)C";

// constructed_1 is a vector of the string "const" and 7, which is the stored form of 3.
// constructed_2 is a list: its word 0 points to the pair at word 3, whose first element is the
// one-element vector at word 1. The table at the end lists the address of each vector, the nested
// one included, so that the slots of both can be treated as roots.
Source constantVectorsSource() {
  Source s;
  s.constants = R"C(zolt_string constructed_0 = {STRING_HEADER(5), 5, "const" };
zolt_int constructed_1[] = {UPTR(1,1),(2<<8)|TC_VECTOR,UPTR0(0),7};
zolt_int constructed_2[] = {UPTR(2,3),(1<<8)|TC_VECTOR,1,CONS_HEADER,UPTR(2,1),TC_NIL};
)C" + kNoSymbols + R"C(#define ZOLT_CONSTANT_VECTORS 2
zolt_int zolt_constant_vectors[ZOLT_CONSTANT_VECTORS] = {UPTR(1,1), UPTR(2,1)};
)C";
  s.registers = 1;
  s.body = kBuilders + kConstantVectorsBody;
  return s;
}

// The body stores a new list in one constant and that list's string in the other, then collects
// with a register count of 0. The slots are thus the only references to them. Both slots must be
// updated to the new addresses, and the shared string must be copied once.
TEST(ConstantVectors, SlotsAreRootsOfEachCollection) {
  for (const char *flags : {"", "-O"}) {
    SCOPED_TRACE(flags);
    Program p("constants", constantVectorsSource(), flags);
    ASSERT_TRUE(p.built()) << p.log();
    const Outcome r = p.run({"collect"});
    // The constants themselves stay in place and the numbers in them are unchanged; only the slots
    // that point into the heap change.
    EXPECT_EQ(r.out, "#((\"heap\") 3) (#(\"heap\"))\n" + repeat("#t ", 3) + "\n0\n");
    // 3 root words, the initial frame 4, the pair 3, the string 2.
    EXPECT_EQ(r.err, repeat("[gc...collected 12 words]\n", 3) + kTicks);
  }
}

// "same-run" matches none of the modes, so the body fills the slots, dumps, loads and checks
// twice, with a collection in between. After the load a slot must point to the loaded copy and not
// to the object it held before, or it would refer to a space that is no longer in use.
TEST(ConstantVectors, AnImageLoadedInTheSameRunIsWhatTheSlotsHold) {
  Program p("constants", constantVectorsSource());
  ASSERT_TRUE(p.built()) << p.log();
  const Outcome r = p.run({"same-run", "same.img"});
  EXPECT_EQ(r.out, repeat("#((\"dumped\") 3) " + repeat("#t ", 3) + "\n", 2) + "0\n");
  // 4 roots, the initial frame 4, the pair 3, the string 3; then 3 roots and a register.
  EXPECT_EQ(r.err, "[gc...collected 14 words]\nsize=14\n" + repeat("[gc...collected 14 words]\n", 2) + kTicks);
}

// The dump and the load are separate processes, and each starts with its constants as compiled.
// The change made to the slot in the first run is therefore gone in the second, while the list
// itself arrives through the image.
TEST(ConstantVectors, AnImageLoadedInALaterRunLeavesTheConstantsAsWritten) {
  Program p("constants", constantVectorsSource());
  ASSERT_TRUE(p.built()) << p.log();
  // The count is returned as an integer, so the status is 2 * 14 + 1.
  ASSERT_EQ(p.run({"dump", "later.img"}).status, 29);  // the boxed count, 14
  const Outcome r = p.run({"load", "later.img"});
  EXPECT_EQ(r.out, "#(\"const\" 3) (\"dumped\")\n0\n");
  // Loading prints the size but no collection line, so reading an image does not collect.
  EXPECT_EQ(r.err, "size=14\n" + kTicks);
}

}  // namespace
