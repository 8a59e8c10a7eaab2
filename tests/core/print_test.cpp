/*
 * Checks, mostly by tables of got and want texts, how values print, how symbols are interned and
 * ordered, what a failing run reports and returns, and how deep recursion fares under an address
 * space limit. Tests that make symbols open a Session first, and a new Session starts numbering
 * again after the static symbols, so exact indices can be expected. The failure tests run a body
 * that throws or calls error, then compare the console text and the status. They lean on the
 * printed forms pinned down earlier, since a report contains the printed object.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "core/containers.h"
#include "core/entry.h"
#include "core/fatal.h"
#include "core/lists.h"
#include "core/print.h"
#include "core/strings.h"
#include "tests/support/outcome.h"

namespace ombrel {
namespace {

// An object with fields prints as {uN fields}, N being its tag, and one without fields as <uN>.
// Strings print whole up to 51 bytes; from 52 on, the first 52 are followed by "...". In the
// record case the "..." is the name of the symbol sym::ellipsis, not a cut.
TEST(Printer, FormsOfCompilerValues) {
  Session session;
  const Sexp* a = sexp_symbol(intern("a"));
  std::string sixty(60, 'x');
  struct Case {
    std::string got, want;
  } cases[] = {
      {to_printed_string(std::int64_t{-42}), "-42"},
      {to_printed_string(Char{'A'}), "#\\A"},
      {to_printed_string(Char{kEofChar}), "#\\eof"},
      {to_printed_string(Char{0}), "#\\nul"},
      {to_printed_string(std::string_view("a\"b\x07\xe9")), "\"a\\\"b\\0x07\\0xe9\""},
      {to_printed_string(std::string_view(sixty)), "\"" + std::string(52, 'x') + "...\""},
      {to_printed_string(std::string_view(std::string(51, 'y'))), "\"" + std::string(51, 'y') + "\""},
      {to_printed_string(a), "{u1 a}"},
      {to_printed_string(sexp_list(nullptr)), "{u0 ()}"},
      {to_printed_string(sexp_list(cons(a, cons(sexp_int(3), SexpList{nullptr})))), "{u0 ({u1 a} {u5 3})}"},
      {to_printed_string(sexp_undefined()), "<u6>"},
      {to_printed_string(sexp_constructor(sym::nil, intern("foo"))), "{u9 nil foo}"},
      {to_printed_string(sexp_attribute(a, intern("b"))), "{u10 {u1 a} b}"},
      {to_printed_string(sexp_record(cons(field_t(sym::ellipsis, sexp_bool(false)), FieldList{nullptr}))),
       "{u8 ({u0 ... {u4 #f}})}"},
      {to_printed_string(Pair<std::int64_t, std::int64_t>{1, 2}), "{u1 1 2}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Printer, DepthLimitCutsNestedObjectsButNotLists) {
  Session session;
  const Sexp* s = sexp_int(1);
  // The names hold no dots, so "..." in the text can only come from the depth cut.
  for (int i = 0; i < 101; ++i) s = sexp_attribute(s, intern("x"));
  std::string text = to_printed_string(s);
  EXPECT_NE(text.find("..."), std::string::npos);
  const Sexp* l = sexp_int(1);
  // Every wrap adds a list, and its element counts from depth 0 again, so 200 wraps never add up.
  for (int i = 0; i < 200; ++i) l = sexp_list(cons(l, SexpList{nullptr}));
  EXPECT_EQ(to_printed_string(l).find("..."), std::string::npos);
}

// Worked cut: 51 z's, two quotes and a control byte make 54 bytes. Byte 52 is the first quote,
// printed as two characters, and then the cut follows. With 50 z's and one control byte there are
// only 51 bytes, so all of it prints, though the escape makes the text longer than 52 characters.
// The string holding a NUL is given its length, because a view made from the bare literal would
// end before it.
TEST(Printer, ImmediatesAndStrings) {
  Session session;
  struct Case {
    std::string got, want;
  } cases[] = {
      {to_printed_string(std::int64_t{0}), "0"},
      {to_printed_string(-(std::int64_t{1} << 62)), "-4611686018427387904"},
      {to_printed_string(Char{9}), "#\\tab"},
      {to_printed_string(Char{10}), "#\\newline"},
      {to_printed_string(Char{13}), "#\\return"},
      {to_printed_string(Char{32}), "#\\space"},
      {to_printed_string(Char{'"'}), "#\\\""},
      {to_printed_string(Char{0x141}), "#\\A"},  // the low byte of the code
      {to_printed_string(Char{256}), "#\\nul"},
      {to_printed_string(true), "#t"},
      {to_printed_string(false), "#f"},
      {to_printed_string(Nil{}), "()"},
      {to_printed_string(Undefined{}), "#u"},
      {to_printed_string(Tag{4}), "<u4>"},
      {to_printed_string(List<std::int64_t>{}), "()"},
      {to_printed_string(std::string_view("")), "\"\""},
      {to_printed_string(std::string_view("a\\b")), "\"a\\b\""},  // a backslash prints unchanged
      {to_printed_string(std::string_view("\x7f\x1f\x80\xff", 4)), "\"\\0x7f\\0x1f\\0x80\\0xff\""},
      {to_printed_string(std::string_view("\0", 1)), "\"\\0x00\""},
      {to_printed_string(std::string(52, 'z')), "\"" + std::string(52, 'z') + "...\""},
      // The cut counts bytes, not printed characters.
      {to_printed_string(std::string(51, 'z') + "\"\"\x01"), "\"" + std::string(51, 'z') + "\\\"...\""},
      {to_printed_string(std::string(50, 'z') + "\x01"), "\"" + std::string(50, 'z') + "\\0x01\""},
      // Symbols print bare, with the string's escapes and cut.
      {to_printed_string(intern("a\"b\x02")), "a\\\"b\\0x02"},
      {to_printed_string(intern(std::string(60, 's'))), std::string(52, 's') + "..."},
      {to_printed_string(sexp_string("q\"")), "{u2 \"q\\\"\"}"},
      {to_printed_string(sexp_char(kEofChar)), "{u3 #\\eof}"},
      {to_printed_string(sexp_bool(true)), "{u4 #t}"},
      {to_printed_string(sexp_vector(cons(sexp_int(-1), SexpList{nullptr}))), "{u7 ({u5 -1})}"},
      {to_printed_string(sexp_list(cons(sexp_undefined(), cons(sexp_undefined(), SexpList{nullptr})))),
       "{u0 (<u6> <u6>)}"},
      {to_printed_string(cons(Pair<std::int64_t, Nil>{1, {}}, List<Pair<std::int64_t, Nil>>{nullptr})),
       "({u1 1 ()})"},
      {to_printed_string(Maybe<const Symbol*>(sym::top)), "{u0 top}"},
  };
  // EXPECT rather than ASSERT, so one wrong form does not hide the rows after it.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// The requires expression turns a missing dump overload into false instead of a compile error,
// which lets the assertions below demand that a type has none.
template <class T>
constexpr bool printable = requires(Printer& p, const T& x) { dump(p, x, 0); };
// A pointer to something without a printed form must not slip through as a bool ("#t").
static_assert(!printable<Counter*>);
static_assert(!printable<const SymbolSet*>);
static_assert(printable<bool> && printable<const Symbol*> && printable<const Sexp*> && printable<List<const Sexp*>>);
static_assert(printable<Tree<std::int64_t, const Symbol*>> && printable<Alist<const Symbol*, std::int64_t>>);

// Objects nested k deep: the one at depth 101 and everything in it print as "..."; each list element
// starts again at depth 0.
TEST(Printer, DepthLimitExactly) {
  Session session;
  const Symbol* x = intern("x");
  // The outermost attribute is at depth 0 and the integer object at depth k, with its own field
  // one deeper at k + 1.
  auto attributes = [&](int k) {
    const Sexp* s = sexp_int(1);
    for (int i = 0; i < k; ++i) s = sexp_attribute(s, x);
    return s;
  };
  auto repeat = [](std::string_view t, int k) {
    std::string r;
    for (int i = 0; i < k; ++i) r += t;
    return r;
  };
  // 101 attributes: the innermost sits at depth 100 and prints its fields, at depth 101, as "...".
  EXPECT_EQ(to_printed_string(attributes(101)), repeat("{u10 ", 101) + "... ...}" + repeat(" x}", 100));
  // The integer object at depth 100 still opens with its tag, but its field at 101 is cut.
  EXPECT_EQ(to_printed_string(attributes(100)), repeat("{u10 ", 100) + "{u5 ...}" + repeat(" x}", 100));
  // One attribute fewer puts the field at depth 100, the last that prints.
  EXPECT_EQ(to_printed_string(attributes(99)), repeat("{u10 ", 99) + "{u5 1}" + repeat(" x}", 99));

  // A list at depth 100 still prints; its elements restart at 0.
  const Sexp* deep = sexp_list(cons(attributes(100), SexpList{nullptr}));
  // With 100 wrappers the {u0} object is at depth 100 and the list it holds at 101, so the list is
  // cut before its element could restart the count.
  for (int i = 0; i < 100; ++i) deep = sexp_attribute(deep, x);
  EXPECT_EQ(to_printed_string(deep), repeat("{u10 ", 100) + "{u0 ...}" + repeat(" x}", 100));
  const Sexp* inner = attributes(99);
  const Sexp* wrapped = sexp_list(cons(inner, SexpList{nullptr}));
  // With 99 wrappers the list itself is at depth 100 and prints. Its element starts from 0, so it
  // reads the same as when printed alone.
  for (int i = 0; i < 99; ++i) wrapped = sexp_attribute(wrapped, x);
  EXPECT_EQ(to_printed_string(wrapped), repeat("{u10 ", 99) + "{u0 (" + to_printed_string(inner) + ")}" +
                                            repeat(" x}", 99));

  // Lists of lists never reach the limit.
  const Sexp* l = sexp_int(1);
  for (int i = 0; i < 300; ++i) l = sexp_list(cons(l, SexpList{nullptr}));
  EXPECT_EQ(to_printed_string(l), repeat("{u0 (", 300) + "{u5 1}" + repeat(")}", 300));

  // An association list nests one level per entry: with 100 entries the last sits at depth 99 and its
  // end <u0> at 100; with 101 the last sits at depth 100 and all its fields print as "...".
  Alist<std::int64_t, std::int64_t> al = nullptr;
  // Each entry goes in front, so key 99 is outermost and key 0 innermost.
  for (int i = 0; i < 100; ++i) al = alist_entry(std::int64_t{i}, std::int64_t{i}, al);
  std::string text = to_printed_string(al);
  EXPECT_EQ(text.rfind("{u1 99 99 {u1 98 98 ", 0), 0u);
  // 112 is the 12 characters of "{u1 0 0 <u0>" plus 100 closing braces.
  EXPECT_EQ(text.substr(text.size() - 112), "{u1 0 0 <u0>" + std::string(100, '}'));
  al = alist_entry(std::int64_t{100}, std::int64_t{100}, al);
  text = to_printed_string(al);
  // 124 is 23 characters up to the last "..." plus 101 closing braces. The entry with key 0 is the
  // one that has lost its fields.
  EXPECT_EQ(text.substr(text.size() - 124), "{u1 1 1 {u1 ... ... ..." + std::string(101, '}'));
  // One brace per entry: an entry whose fields are cut is still closed.
  EXPECT_EQ(std::count(text.begin(), text.end(), '}'), 101);
}

// The static symbols, in index order.
constexpr const char* kStaticNames =
    "false true bool nil list t symbol cons ... string "
    "arrow int %cset %cget %exit %callocate %ensure-heap %record-set %record-get %array-set "
    "%array-ref %make-vector %nvget %dtcon vector constructor buffer %rset %raccess %rmake "
    "%rextend %vcon %fatbar %fail %match-error top raw rsum pre product "
    "rproduct rdefault abs lambda if set! begin function vcase let-splat "
    "match cinclude cverbatim %nvcase %%cexp let with else _ o "
    "%method -> define defmacro datatype fix uint8_t uint16_t uint32_t uint64_t "
    "int8_t int16_t int32_t int64_t ? char undefined ptr cstring struct "
    "continuation moo rlabel let_subst letrec literal quote . record variable "
    "string=? eq? include comma";

// The list is split at blanks, so position in it is the expected index, 0 to 93. Each name must
// lead to the very object in kStaticSymbols, by lookup and by interning alike, because symbols are
// compared by address.
TEST(Symbols, TheStaticTable) {
  Session session;
  std::istringstream names(kStaticNames);
  std::vector<std::string> all;
  for (std::string n; names >> n;) all.push_back(n);
  ASSERT_EQ(all.size(), 94u);
  EXPECT_EQ(session.symbols.counter(), 94);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Symbol* s = find_symbol(all[i]);
    // ASSERT, because s is dereferenced next.
    ASSERT_NE(s, nullptr) << all[i];
    EXPECT_EQ(s->index, std::int64_t(i)) << all[i];
    EXPECT_EQ(s, &kStaticSymbols[i]) << all[i];
    EXPECT_EQ(intern(all[i]), s) << all[i];
  }
  // Interning the 94 names again must not have used up any numbers.
  EXPECT_EQ(session.symbols.counter(), 94);
  // The sym constants are checked by name too, as a C++ identifier can differ from the symbol's
  // text.
  EXPECT_EQ(sym::top->name, "top");
  EXPECT_EQ(sym::match_error->name, "%match-error");
  EXPECT_EQ(sym::cexp->name, "%%cexp");
}

// symbol<? is string-compare's order: unsigned bytes, a proper prefix first.
TEST(Symbols, OrderByNameIsBytewiseUnsigned) {
  Session session;
  struct Case {
    // Views with a given length, so that a name can contain a NUL: "a\0" must sort before "a\x01".
    std::string_view a, b;
    bool lt;
  } cases[] = {
      {"a", "b", true},        {"b", "a", false},         {"ab", "abc", true},     {"abc", "ab", false},
      {"Z", "a", true},        {"a", "a", false},         {"z", "\x80", true},     {"\x80", "z", false},
      {"\xe9", "\x7f", false}, {"\x7f", "\xe9", true},    {"a\xff", "ab", false},  {"", "a", true},
      {std::string_view("a\0", 2), "a\x01", true},
  };
  for (const auto& c : cases) {
    const Symbol* a = intern(c.a);
    const Symbol* b = intern(c.b);
    // Where char is signed, 0x80 would be negative and sort before "z" (0x7a); compared as
    // unsigned bytes it comes after.
    EXPECT_EQ(symbol_lt(a, b), c.lt) << c.a << " " << c.b;
    EXPECT_EQ(symbol_lt(a, b), string_lt(a->name, b->name)) << c.a << " " << c.b;
  }
  // By index: age, not name.
  EXPECT_TRUE(symbol_index_lt(sym::comma, intern("aaaa")));
  EXPECT_TRUE(symbol_index_lt(sym::false_, sym::true_));
  // The order is strict: a symbol is not less than itself.
  EXPECT_FALSE(symbol_index_lt(sym::true_, sym::true_));
}

TEST(Symbols, StaticThenCreationOrder) {
  Session session;
  EXPECT_EQ(intern("lambda"), sym::lambda);
  EXPECT_EQ(sym::comma->index, 93);
  // A failed lookup must not create the symbol; otherwise the order of creation would depend on
  // who had asked.
  EXPECT_EQ(find_symbol("fresh"), nullptr);
  EXPECT_EQ(intern("fresh")->index, 94);
  EXPECT_EQ(intern(std::string("fresh")), intern("fresh"));
  // Interning "fresh" several times took one number, so the next new name gets 95.
  EXPECT_EQ(intern("other")->index, 95);
}

// A name with a suffix is the same symbol however it is reached, numbered when first made either way,
// and the table stays whole as it grows past its first size.
TEST(Symbols, SuffixedNamesAreTheTextsSymbols) {
  Session session;
  const Symbol* x = intern("x_5");
  EXPECT_EQ(find_suffixed(x, "_i0"), nullptr);
  const Symbol* a = intern_suffixed(x, "_i0");
  EXPECT_EQ(a->name, "x_5_i0");
  // The failed lookup above took no number, so this symbol directly follows x.
  EXPECT_EQ(a->index, x->index + 1);
  EXPECT_EQ(intern("x_5_i0"), a);
  EXPECT_EQ(find_suffixed(x, "_i0"), a);
  // Made from its whole text first and reached by suffix afterwards, the reverse of the case
  // above.
  const Symbol* b = intern("x_5_i0_i1");
  EXPECT_EQ(intern_suffixed(a, "_i1"), b);
  EXPECT_EQ(find_suffixed(a, ""), a);
  // No suffix split gives another name: "x_5" + "_i0" is not "x_" + "5_i0"'s neighbour "x_5_i".
  EXPECT_EQ(find_suffixed(intern("x_"), "5_i"), nullptr);
  // The same text split elsewhere: only the joined name counts, not where the suffix begins.
  EXPECT_EQ(intern_suffixed(intern("x_"), "5_i0"), a);
  // Static symbols extend too, and a chain keeps every link.
  EXPECT_EQ(intern_suffixed(sym::lambda, "_3"), intern("lambda_3"));
  const Symbol* s = intern("y");
  std::string text = "y";
  for (int i = 0; i < 300; ++i) {
    const std::string suffix = std::string("_i").append(std::to_string(i % 7));
    // The symbol is made by suffix and then looked up by the flat text, which reaches 901 bytes:
    // "y" plus 300 suffixes of three.
    s = intern_suffixed(s, suffix);
    text += suffix;
    EXPECT_EQ(find_symbol(text), s) << i;
  }
  // Past the table's first size.
  std::vector<const Symbol*> many;
  for (int i = 0; i < 10000; ++i) many.push_back(intern_suffixed(sym::t, std::to_string(i)));
  // A second loop, so that names added early are looked up after all later growth of the table.
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(find_symbol(std::string("t").append(std::to_string(i))), many[i]) << i;
  // Symbols older than the growth, made or static, must keep their addresses.
  EXPECT_EQ(intern("x_5_i0"), a);
  EXPECT_EQ(find_symbol("lambda"), sym::lambda);
}

// A run that ends normally prints its undefined result and returns that value's status, 14. A
// failing one prints the object twice, once in the halting line and once alone, and std::bad_alloc
// is reported like an error with the string "out of memory".
TEST(FatalPath, ReportStatusAndEndOfRun) {
  struct Case {
    std::function<void()> fail;
    std::string out;
    int status;
  } cases[] = {
      {[] {}, "#u\n", 14},
      {[] { error("abc"); }, "\n***\nRuntime Error, halting: \"abc\"\n\"abc\"\n", 1},
      {[] { error(std::int64_t{3}); }, "\n***\nRuntime Error, halting: 3\n3\n", 7},
      {[] { error1("open() failed", sym::nil); }, "\nopen() failed \n***\nRuntime Error, halting: nil\nnil\n", 1},
      {[] { error(Char{'x'}); }, "\n***\nRuntime Error, halting: #\\x\n#\\x\n", 2},
      {[] { throw std::bad_alloc(); },
       "\n***\nRuntime Error, halting: \"out of memory\"\n\"out of memory\"\n", 1},
  };
  for (const auto& c : cases) {
    Session session;
    Console console;
    console.capture();
    std::string ticks;
    // The tick line goes to its own string, so the captured console text can be compared exactly.
    int status = run_to_end(console, [&](Console&) { c.fail(); }, &ticks);
    EXPECT_EQ(console.captured(), c.out);
    EXPECT_EQ(status, c.status);
    // Tick counts vary from run to run, so only the fixed parts of the line are checked.
    EXPECT_EQ(ticks.rfind("{total ticks: ", 0), 0u);
    EXPECT_NE(ticks.find(" gc ticks: 0}\n"), std::string::npos);
  }
}

// The exit status is the object's word for an immediate, 1 for anything on the heap.
TEST(FatalPath, ExitStatusOfEachKindOfObject) {
  // An integer n has the word 2n + 1, and the status is its low byte: 3 gives 7, -1 gives 255, 127
  // gives 255, and 128 gives 257, hence 1. A status of 1 therefore does not tell a heap object
  // from the integer 0 or 128.
  Session session;
  const std::string cut = "\"" + std::string(52, 'w') + "...\"";
  struct Case {
    std::function<void()> fail;
    // The message is empty for error and set for error1. It is expected as written, neither
    // escaped nor cut even at 62 bytes, unlike a string given as the object.
    std::string message, object;
    int status;
  } cases[] = {
      {[] { error(std::int64_t{0}); }, "", "0", 1},
      {[] { error(std::int64_t{-1}); }, "", "-1", 255},
      {[] { error(std::int64_t{127}); }, "", "127", 255},
      {[] { error(std::int64_t{128}); }, "", "128", 1},
      {[] { error(-(std::int64_t{1} << 62)); }, "", "-4611686018427387904", 1},
      {[] { error(true); }, "", "#t", 6},
      {[] { error(false); }, "", "#f", 6},
      {[] { error(Nil{}); }, "", "()", 10},
      {[] { error(List<std::int64_t>{}); }, "", "()", 10},
      {[] { error(cons(std::int64_t{1}, List<std::int64_t>{})); }, "", "(1)", 1},
      {[] { error(Undefined{}); }, "", "#u", 14},
      {[] { error(Tag{3}); }, "", "<u3>", 22},
      {[] { error(Char{kEofChar}); }, "", "#\\eof", 2},
      {[] { error(sexp_undefined()); }, "", "<u6>", 22},
      {[] { error(sexp_int(3)); }, "", "{u5 3}", 1},
      {[] { error(Maybe<std::int64_t>()); }, "", "<u1>", 22},
      {[] { error(Maybe<std::int64_t>(0)); }, "", "{u0 0}", 1},
      {[] { error(Pair<std::int64_t, std::int64_t>{1, 2}); }, "", "{u1 1 2}", 1},
      {[] { error(sym::lambda); }, "", "lambda", 1},
      {[] { error(std::string(60, 'w')); }, "", cut, 1},
      {[] { error1(std::string(60, 'm') + "\"\x01", std::int64_t{2}); }, std::string(60, 'm') + "\"\x01", "2", 5},
  };
  for (const auto& c : cases) {
    testing::Outcome r = testing::outcome_of([&](Console&) { c.fail(); });
    EXPECT_EQ(r.out, testing::fatal_text(c.message, c.object)) << c.object;
    EXPECT_EQ(r.status, c.status) << c.object;
  }
  // error1 with an empty message still writes its newline and blank.
  EXPECT_EQ(testing::outcome_of([](Console&) { error1("", sym::t); }).out, "\n \n***\nRuntime Error, halting: t\nt\n");
}

// Output written before the failure stays in front of the report.
TEST(FatalPath, ConsoleKeepsTheOrder) {
  Session session;
  testing::Outcome r = testing::outcome_of([](Console& console) {
    // Written through the same Console that receives the report, so both land in one text and
    // their order shows.
    console << "reading file a\n";
    error(sym::include);
  });
  EXPECT_EQ(r.out, "reading file a\n" + testing::fatal_text("", "include"));
  EXPECT_EQ(r.status, 1);
}

// The address sanitizer reserves more address space than any limit below allows.
#if defined(__SANITIZE_ADDRESS__)
#define OMBREL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// GCC defines the macro tested first; this branch serves Clang's feature query, nested in its own
// #if because a preprocessor without __has_feature could not parse the call.
#define OMBREL_TEST_ASAN 1
#endif
#endif

#ifndef OMBREL_TEST_ASAN
// A machine that refuses the full reservation still gets a stack deep enough for deep input.
int deep(int n) {
  // A volatile kilobyte keeps real stack in use at every level, and reading it after the recursive
  // call rules out a tail call. Each level adds 1, so deep(n) returns n.
  volatile char frame[1024];
  frame[0] = 1;
  return n == 0 ? 0 : deep(n - 1) + frame[0];
}

// The work is done in a child process, because the lowered limit would otherwise stay on the tests
// that follow, and an overflowing stack would kill the whole test program.
TEST(BigStack, SmallerStackWhenTheFullOneIsRefused) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Soft and hard limit are both 1 GiB, ten times what the recursion needs.
    rlimit limit{std::size_t(1) << 30, std::size_t(1) << 30};
    // Must come before on_big_stack, so that its reservation meets the limit.
    setrlimit(RLIMIT_AS, &limit);
    int got = on_big_stack([] { return deep(100'000); });  // about 100 MiB of stack
    // _exit skips the exit handlers and stream buffers inherited from the parent, which would
    // otherwise run or be written twice.
    _exit(got == 100'000 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // ASSERT, because the exit status means something only if the child was not ended by a signal.
  ASSERT_TRUE(WIFEXITED(status)) << "the deep call died";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
}  // namespace ombrel
