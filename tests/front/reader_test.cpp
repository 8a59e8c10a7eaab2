/*
 * Checks the reader from single tokens up to files that include others. Source goes through run,
 * which prints the forms read in the runtime's tagged form or leaves the failure's report, and the
 * console text and exit status are compared. Tables of cases drive the language tests; the file
 * tests work in a temporary directory. Symbols are numbered by the session in reading order, so
 * the table helpers open a fresh Session for each case, and tests that look up numbers keep one
 * open.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "core/entry.h"
#include "core/print.h"
#include "front/reader.h"
#include "front/reader_chars.h"
#include "tests/support/outcome.h"

namespace ombrel {
namespace {

using testing::Outcome;

// One run: the forms read, printed in the runtime's form, or the failure's report; then the end of run.
Outcome run(const std::function<SexpList(Console&)>& read) {
  // The read finishes before its result is printed, so lines it writes itself, such as those for
  // opened files, come before the forms, and a read that fails leaves no forms in the output.
  return testing::outcome_of([&](Console& c) { c << to_printed_string(read(c)) << "\n"; });
}

Outcome run_text(std::string_view text) {
  return run([&](Console& c) { return read_string(c, text); });
}

// What a successful run prints after its console lines: the forms, then the undefined result.
std::string forms(const std::string& printed) { return "(" + printed + ")\n#u\n"; }

// The report of error(x) and of error1(message, x), then x once more as the result of the run.
std::string fails(const std::string& object) { return testing::fatal_text("", object); }
std::string fails(const std::string& message, const std::string& object) {
  return testing::fatal_text(message, object);
}
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

struct ReadCase {
  std::string text;
  // For forms the tag tells the kind: u0 list, u1 symbol, u2 string, u3 character, u4 boolean, u5
  // integer, u7 vector, u8 record, u9 constructor, u10 attribute; a bare <u6> is the undefined
  // value. Tags are numbered within a type, so u0 and u1 also appear on record fields and on
  // values that reports show.
  std::string printed;  // the forms, without the surrounding parentheses
};

void expect_reads(const std::vector<ReadCase>& cases) {
  for (const auto& c : cases) {
    Session session;
    Outcome o = run_text(c.text);
    EXPECT_EQ(o.out, forms(c.printed)) << "source: " << c.text;
    EXPECT_EQ(o.status, 14) << "source: " << c.text;
  }
}

struct FailCase {
  std::string text;
  std::string out;
  // Goes with the object that is reported: a character gives 2, the empty list 10, and the other
  // objects in these tables 1.
  int status;
};

void expect_fails(const std::vector<FailCase>& cases) {
  for (const auto& c : cases) {
    Session session;
    Outcome o = run_text(c.text);
    EXPECT_EQ(o.out, c.out) << "source: " << c.text;
    EXPECT_EQ(o.status, c.status) << "source: " << c.text;
  }
}

// Digits with an optional minus make an integer. Dots split a token into an attribute chain that
// nests to the left, with empty names allowed, but a token of dots alone is a symbol. As for
// wrapping, 100000000000000000000 less ten times 2^63 leaves 7766279631452241920; that is above
// 2^62, so 2^63 is subtracted once more, which gives -1457092405402533888.
TEST(Reader, TokensIntegersSymbolsAndAttributeChains) {
  expect_reads({
      {"42 -42 007 -0", "{u5 42} {u5 -42} {u5 7} {u5 0}"},
      {"- --1 +1 1a 1- -a", "{u1 -} {u1 --1} {u1 +1} {u1 1a} {u1 1-} {u1 -a}"},
      // A ";" inside a token is a token character, not a comment.
      {"abc;x", "{u1 abc;x}"},
      {"abc;x def", "{u1 abc;x} {u1 def}"},
      {"abc ;x def\ng", "{u1 abc} {u1 g}"},
      {"a'b,c#d\"e", "{u1 a'b,c#d\\\"e}"},
      {"a.b", "{u10 {u1 a} b}"},
      {"a.b.c", "{u10 {u10 {u1 a} b} c}"},
      {"x.1", "{u10 {u1 x} 1}"},
      {"1.5 -1.5", "{u10 {u1 1} 5} {u10 {u1 -1} 5}"},
      {". .. ...", "{u1 .} {u1 ..} {u1 ...}"},
      {"a..b", "{u10 {u10 {u1 a} } b}"},
      {".a a.", "{u10 {u1 } a} {u10 {u1 a} }"},
      {"] }", "{u1 ]} {u1 }}"},
      {"name(x)", "{u1 name} {u0 ({u1 x})}"},
      {"a\tb\rc", "{u1 a} {u1 b} {u1 c}"},
      // Form feed and other control bytes are no whitespace; bytes above 127 are token characters.
      {"a\fb \x01 \xe9t\xe9", "{u1 a\\0x0cb} {u1 \\0x01} {u1 \\0xe9t\\0xe9}"},
      // Integers wrap to the 63 bits of a value word.
      {"4611686018427387903 4611686018427387904", "{u5 4611686018427387903} {u5 -4611686018427387904}"},
      {"100000000000000000000 -4611686018427387905",
       "{u5 -1457092405402533888} {u5 4611686018427387903}"},
  });
}

// For #t, #f and #u the one letter is enough and what follows is read as new, so #true is #t and
// the symbol rue. Digits after #x and #o stop at the first that doesn't fit the base: #o19 is 1
// and then 9. With no digits the value is 0.
TEST(Reader, HashForms) {
  expect_reads({
      {"#t #T #f #F #u #U", "{u4 #t} {u4 #t} {u4 #f} {u4 #f} <u6> <u6>"},
      {"#true", "{u4 #t} {u1 rue}"},
      {"#ux", "<u6> {u1 x}"},
      {"#()", "{u7 ()}"},
      {"#(1 #(2) (3))", "{u7 ({u5 1} {u7 ({u5 2})} {u0 ({u5 3})})}"},
      {"#x1F #x1f #x-10 #X10 #o777 #O17 #o-7", "{u5 31} {u5 31} {u5 -16} {u5 16} {u5 511} {u5 15} {u5 -7}"},
      {"#x #x- #o", "{u5 0} {u5 0} {u5 0}"},
      {"#x-", "{u5 0}"},
      {"#x", "{u5 0}"},
      {"#o19 #x1g", "{u5 1} {u5 9} {u5 1} {u1 g}"},
      {"#xffffffffffffffff #x4000000000000000", "{u5 -1} {u5 -4611686018427387904}"},
      {"  ; note\n #t", "{u4 #t}"},
      {"#t[0]", "{u0 ({u1 %array-ref} {u4 #f} {u4 #t} {u5 0})}"},
  });
}

// The character after the backslash is taken even if it is a parenthesis or a blank. If more token
// characters follow, the whole token must be one of the known names, in small letters. A single
// digit such as #\5 is a character, while the longer integer #\12 is refused.
TEST(Reader, CharacterConstants) {
  expect_reads({
      {R"(#\a #\A #\5 #\- #\. #\;)", R"({u3 #\a} {u3 #\A} {u3 #\5} {u3 #\-} {u3 #\.} {u3 #\;})"},
      {R"(#\nul #\eof #\tab #\return #\space #\newline)",
       R"({u3 #\nul} {u3 #\eof} {u3 #\tab} {u3 #\return} {u3 #\space} {u3 #\newline})"},
      {R"x(#\( #\) (#\)) (#\a))x", R"x({u3 #\(} {u3 #\)} {u0 ({u3 #\)})} {u0 ({u3 #\a})})x"},
      {"#\\ x", R"({u3 #\space} {u1 x})"},
      {"#\\\n", R"({u3 #\newline})"},
  });
  // The token itself is reported: {u0 chars int? len ndots}.
  expect_fails({
      {R"(#\Space)", fails("bad character constant", R"({u0 "Space" #f 5 0})"), 1},
      {R"(#\SPACE)", fails("bad character constant", R"({u0 "SPACE" #f 5 0})"), 1},
      {R"(#\ab)", fails("bad character constant", R"({u0 "ab" #f 2 0})"), 1},
      {R"(#\12)", fails("bad character constant", R"({u0 "12" #t 2 0})"), 1},
      {R"(#\-12)", fails("bad character constant", R"({u0 "-12" #t 3 0})"), 1},
      {R"(#\007)", fails("bad character constant", R"({u0 "007" #t 3 0})"), 1},
      {R"(#\1-)", fails("bad character constant", R"({u0 "1-" #f 2 0})"), 1},
      {R"(#\--)", fails("bad character constant", R"({u0 "--" #f 2 0})"), 1},
      {R"(#\a.b.c)", fails("bad character constant", R"({u0 "a.b.c" #f 5 2})"), 1},
      {R"(#\...)", fails("bad character constant", R"({u0 "..." #f 3 3})"), 1},
      {R"(#\newlines)", fails("bad character constant", R"({u0 "newlines" #f 8 0})"), 1},
      {"#\\", fails(quoted("unexpected end-of-file")), 1},
      {"# t", fails("syntax error", R"(#\space)"), 2},
      {"#y", fails("syntax error", R"(#\y)"), 2},
      {"#", fails("syntax error", R"(#\eof)"), 2},
      {"(#\n)", fails("syntax error", R"(#\newline)"), 2},
  });
}

// A leading colon makes a constructor with nil as its type. The character right after it belongs
// to the name even if it is a blank or a parenthesis, so ": x" gives a name of one blank and then
// x. Quote and comma wrap the next whole datum, an index included; blanks and comments may stand
// after the quote.
TEST(Reader, ConstructorNamesQuoteAndComma) {
  expect_reads({
      // A colon after any datum is a postfix colon, so these stand in lists of their own.
      {"(:foo) (:-) (:1a)", "{u0 ({u9 nil foo})} {u0 ({u9 nil -})} {u0 ({u9 nil 1a})}"},
      {": x", "{u9 nil  } {u1 x}"},
      {":(", "{u9 nil (}"},
      {"'x ,x", "{u0 ({u1 quote} {u1 x})} {u0 ({u1 comma} {u1 x})}"},
      {"' x '; c\nx", "{u0 ({u1 quote} {u1 x})} {u0 ({u1 quote} {u1 x})}"},
      {"''x", "{u0 ({u1 quote} {u0 ({u1 quote} {u1 x})})}"},
      {"'(1 2)", "{u0 ({u1 quote} {u0 ({u5 1} {u5 2})})}"},
      {"'a[1]", "{u0 ({u1 quote} {u0 ({u1 %array-ref} {u4 #f} {u1 a} {u5 1})})}"},
  });
  // A lone minus is accepted as a name, but -3 is an integer and so is not. Both "end-of-file" and
  // "end of file" occur in the reports, and the comparison is exact.
  expect_fails({
      {":foo.bar", fails("no dots allowed in constructor names", quoted("foo.bar")), 1},
      {":-1.5", fails("no dots allowed in constructor names", quoted("-1.5")), 1},
      {":7", fails("expected symbol", quoted("7")), 1},
      {":-3", fails("expected symbol", quoted("-3")), 1},
      {":", fails(quoted("unexpected end-of-file")), 1},
      {"')", fails(quoted("unexpected close-paren")), 1},
      {"(,)", fails(quoted("unexpected close-paren")), 1},
      {"'", fails(quoted("unexpected end of file")), 1},
      {"'; only a comment", fails(quoted("unexpected end of file")), 1},
  });
}

// \x takes exactly two hex digits: "\x41BC" is A followed by BC. Line breaks, semicolons and
// parentheses in a string are plain text, and the string ends at its quote even when a token
// follows at once. With nothing collected before a bad escape the reported list is empty, and the
// exit status is then 10.
TEST(Reader, StringLiterals) {
  expect_reads({
      {R"("")", R"({u2 ""})"},
      {R"("a\"b" "a\\b")", R"({u2 "a\"b"} {u2 "a\b"})"},
      {R"("\t\n\r")", R"({u2 "\0x09\0x0a\0x0d"})"},
      {R"("\x41BC" "\x4a\X4A" "\x41")", R"({u2 "ABC"} {u2 "JJ"} {u2 "A"})"},
      {R"("\x00\xff\xFF")", R"({u2 "\0x00\0xff\0xff"})"},
      {"\"a\nb;c(#\"", R"({u2 "a\0x0ab;c(#"})"},
      {R"("ab"cd)", R"({u2 "ab"} {u1 cd})"},
      {R"x(("ab"cd))x", R"x({u0 ({u2 "ab"} {u1 cd})})x"},
      {R"("ab"[0])", R"({u0 ({u1 %array-ref} {u4 #f} {u2 "ab"} {u5 0})})"},
  });
  // A bad escape reports the characters collected so far, most recent first.
  expect_fails({
      {R"("ab\q")", fails("bad backslash escape in string", R"((#\b #\a))"), 1},
      {R"("\q")", fails("bad backslash escape in string", "()"), 10},
      {R"("\T")", fails("bad backslash escape in string", "()"), 10},
      {"\"a \\\nb\"", fails("bad backslash escape in string", R"((#\space #\a))"), 1},
      {"\"ab\\", fails("bad backslash escape in string", R"((#\b #\a))"), 1},
      {R"("\x4")", fails(quoted("bad hex digit")), 1},
      {R"("\xg1")", fails(quoted("bad hex digit")), 1},
      {R"("\x1g")", fails(quoted("bad hex digit")), 1},
      {R"("\x4)", fails(quoted("bad hex digit")), 1},
      {R"("abc)", fails(quoted("unexpected end of file")), 1},
  });
}

// Fields keep the order written, and 1, -, x.y and even the empty name are accepted as names.
// "..." is a field of its own with the value #f and takes no "=", so {...=1} goes on with an empty
// name. A name ends at a character such as "_" or ":", and only blanks or comments may come before
// "=": {a_b=1} reports a.
TEST(Reader, RecordLiterals) {
  expect_reads({
      {"{} { }", "{u8 ()} {u8 ()}"},
      {"{a=1 b=x}", "{u8 ({u0 a {u5 1}} {u0 b {u1 x}})}"},
      {" { a = 1 ; c\n b\n=\nx } ", "{u8 ({u0 a {u5 1}} {u0 b {u1 x}})}"},
      {"{a=1 ...}", "{u8 ({u0 a {u5 1}} {u0 ... {u4 #f}})}"},
      {"{...} {... a=1}", "{u8 ({u0 ... {u4 #f}})} {u8 ({u0 ... {u4 #f}} {u0 a {u5 1}})}"},
      {"{x.y=1 1=2 -=0}", "{u8 ({u0 x.y {u5 1}} {u0 1 {u5 2}} {u0 - {u5 0}})}"},
      {"{=1}", "{u8 ({u0  {u5 1}})}"},
      {"{...=1}", "{u8 ({u0 ... {u4 #f}} {u0  {u5 1}})}"},
      {"{a={b=2}}", "{u8 ({u0 a {u8 ({u0 b {u5 2}})}})}"},
      // The value's read takes "}" as a one-character symbol; the literal goes on.
      {"{a=} b=1}", "{u8 ({u0 a {u1 }}} {u0 b {u5 1}})}"},
      {"{a=b[0]}", "{u8 ({u0 a {u0 ({u1 %array-ref} {u4 #f} {u1 b} {u5 0})}})}"},
      {"{a=1}[0]", "{u0 ({u1 %array-ref} {u4 #f} {u8 ({u0 a {u5 1}})} {u5 0})}"},
  });
  // The end of the input inside a literal reads an empty (or partial) name, which "=" does not follow.
  expect_fails({
      {"{a:1}", fails("expected '=' in record literal", "a"), 1},
      {"{a_b=1}", fails("expected '=' in record literal", "a"), 1},
      {"{a b=1}", fails("expected '=' in record literal", "a"), 1},
      {"{a=1", fails("expected '=' in record literal", ""), 1},
      {"{", fails("expected '=' in record literal", ""), 1},
      {"{ab", fails("expected '=' in record literal", "ab"), 1},
      {"{a.", fails("expected '=' in record literal", "a."), 1},
      {"{...", fails("expected '=' in record literal", ""), 1},
      {"{a=", fails(quoted("unexpected end of file")), 1},
      {"{a=)}", fails(quoted("unexpected close-paren")), 1},
  });
}

// After a datum the reader looks past blanks and comments for a colon or a bracket, which is why
// (f [0]) indexes f. An indexed datum gets no second index: in v[0][1] the next bracket is left
// over as a symbol. The right side of a colon is a whole datum: x::m is x, a colon and the
// constructor :m, which together make a %method form.
TEST(Reader, PostfixColonAndIndex) {
  const std::string v0 = "{u0 ({u1 %array-ref} {u4 #f} {u1 v} {u5 0})}";
  const std::string xm = "{u0 ({u1 %method} {u1 m} {u1 x})}";
  expect_reads({
      {"a:b a: b a :b a : b", "{u9 a b} {u9 a b} {u9 a b} {u9 a b}"},
      // The postfix step skips newlines and comments on both sides of the colon.
      {"a\n; c\n:\n; d\nb", "{u9 a b}"},
      {"(f a :b)", "{u0 ({u1 f} {u9 a b})}"},
      {"(nil:b) (:b)", "{u0 ({u9 nil b})} {u0 ({u9 nil b})}"},
      {"x::m x ::m x: :m", xm + " " + xm + " " + xm},
      {"(f x)::m", "{u0 ({u1 %method} {u1 m} {u0 ({u1 f} {u1 x})})}"},
      {"5::m", "{u0 ({u1 %method} {u1 m} {u5 5})}"},
      {"x:: m", "{u0 ({u1 %method} {u1  } {u1 x})} {u1 m}"},
      {"v[0] v [ 0 ] v\n;c\n[0]", v0 + " " + v0 + " " + v0},
      {"(f [0])", "{u0 ({u0 ({u1 %array-ref} {u4 #f} {u1 f} {u5 0})})}"},
      {"v[0][1]", v0 + " {u1 [} {u5 1} {u1 ]}"},
      {"m[x::f]", "{u0 ({u1 %array-ref} {u4 #f} {u1 m} {u0 ({u1 %method} {u1 f} {u1 x})})}"},
      {"v[]]", "{u0 ({u1 %array-ref} {u4 #f} {u1 v} {u1 ]})}"},
  });
  // In a:b:c the right side is read first as b:c, a constructor with a type of its own, so the
  // outer colon has no valid pair. In x::a::b the right side is :a::b, already a %method form.
  expect_fails({
      {"x:1", fails("colon syntax", "{u1 {u1 x} {u5 1}}"), 1},
      {"5:x", fails("colon syntax", "{u1 {u5 5} {u1 x}}"), 1},
      {"a:b:c", fails("colon syntax", "{u1 {u1 a} {u9 b c}}"), 1},
      {"x::a::b", fails("colon syntax", "{u1 {u1 x} {u0 ({u1 %method} {u1 b} {u9 nil a})}}"), 1},
      {"v[0}", fails(quoted("expected closing ]/} character")), 1},
      {"v[i j]", fails(quoted("expected closing ]/} character")), 1},
      {"v[0", fails(quoted("expected closing ]/} character")), 1},
      {"v[", fails(quoted("unexpected end of file")), 1},
      {"a:", fails(quoted("unexpected end of file")), 1},
  });
}

// Square and curly closers have no meaning in a round list and read as symbols, and so does a lone
// dot: there are no dotted pairs. Empty input is a valid source with no forms.
TEST(Reader, ListsAndTopLevel) {
  expect_reads({
      {"", ""},
      {"  ; only a comment", ""},
      {"; comment\r\nb", "{u1 b}"},
      {";\na", "{u1 a}"},
      {"() ( )", "{u0 ()} {u0 ()}"},
      {"(a (b c) d)", "{u0 ({u1 a} {u0 ({u1 b} {u1 c})} {u1 d})}"},
      {"( a\n; note\nb )", "{u0 ({u1 a} {u1 b})}"},
      {"(a . b)", "{u0 ({u1 a} {u1 .} {u1 b})}"},
      {"(a ] })", "{u0 ({u1 a} {u1 ]} {u1 }})}"},
      // Only these exact shapes at top level are include forms; these stay, and no file is opened.
      {R"x((include "a" "b") (include x) (include) (f (include "a")) '(include "a"))x",
       R"x({u0 ({u1 include} {u2 "a"} {u2 "b"})} {u0 ({u1 include} {u1 x})} {u0 ({u1 include})} )x"
       R"x({u0 ({u1 f} {u0 ({u1 include} {u2 "a"})})} {u0 ({u1 quote} {u0 ({u1 include} {u2 "a"})})})x"},
  });
  // In "(a ; b)" the comment runs to the end of the input and takes the parenthesis with it, so
  // the list never closes.
  expect_fails({
      {")", fails(quoted("unexpected close-paren")), 1},
      {"(a b", fails(quoted("unexpected end of file")), 1},
      {"(a ; b)", fails(quoted("unexpected end of file")), 1},
      {"#(a", fails(quoted("unexpected end of file")), 1},
  });
}

// The first new symbol gets number 94; names that exist from the start, such as define at 62, have
// lower ones. A name seen again keeps its number.
TEST(Reader, SymbolsAreCreatedInReadingOrderAndOnlyFromNames) {
  Session session;
  Console console;
  console.capture();
  read_string(console,
              R"x((foo bar.baz foo :qux a:b {x=1 ...} c..d "str" #\space #\x 12 #x1f define nil:e))x");
  struct Case {
    const char* name;
    std::int64_t index;
  } cases[] = {{"foo", 94}, {"bar", 95}, {"baz", 96}, {"qux", 97}, {"a", 98}, {"b", 99}, {"x", 100},
               {"c", 101},  {"", 102},   {"d", 103},   {"e", 104}, {"define", 62}, {"nil", 3}};
  for (const auto& c : cases) {
    const Symbol* s = find_symbol(c.name);
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_EQ(s->index, c.index) << c.name;
  }
  // Strings, characters, numbers and the unsplit text of dotted or colon names must not reach the
  // symbol table.
  for (const char* absent : {"str", "space", "12", "1f", "bar.baz", "a:b", "c..d"})
    EXPECT_EQ(find_symbol(absent), nullptr) << absent;
  // Eleven new names, 94 to 104, leave the counter at 105, which also rules out symbols that the
  // lists above don't mention.
  EXPECT_EQ(Session::current().symbols.counter(), 105);
}

TEST(Reader, SameNameIsTheSameSymbolAndReservedNamesAreTheStaticOnes) {
  Session session;
  Console console;
  console.capture();
  // The constructor stands first because after another datum its colon would be a postfix one:
  // "abc :x" reads as abc:x.
  SexpList l = read_string(console, ":x abc abc include quote");
  ASSERT_EQ(length(l), 5u);
  EXPECT_EQ(l->head->sym, sym::nil);
  l = l->tail;
  EXPECT_EQ(l->head->sym, l->tail->head->sym);
  EXPECT_EQ(l->tail->tail->head->sym, sym::include);
  EXPECT_EQ(l->tail->tail->tail->head->sym, sym::quote);
  EXPECT_EQ(read_string(console, "#u")->head, sexp_undefined());
}

TEST(Reader, AnyCharacterSource) {
  Session session;
  std::string text = "(a \"b\")";
  std::size_t at = 0;
  int eof_calls = 0;
  Outcome o = run([&](Console& c) {
    return reader(c, [&]() -> int {
      // The cast keeps bytes above 127 positive; a plain char may be negative and would then be no
      // valid character code.
      if (at < text.size()) return static_cast<unsigned char>(text[at++]);
      ++eof_calls;
      return kEofChar;
    });
  });
  EXPECT_EQ(o.out, forms(R"({u0 ({u1 a} {u2 "b"})})"));
  EXPECT_GE(eof_calls, 1);
}

TEST(CharClasses, MembersAndTheEndOfFile) {
  struct Case {
    const char* name;
    const CharClass& cls;
    // The first row gives the length of its text because that includes a zero byte, at which a
    // plain literal would end.
    std::string in, out;
  } cases[] = {
      {"whitespace", whitespace_p, " \t\n\r", std::string("\v\f;a0-\0", 7)},
      {"delimiter", delimiter_p, " \t\n\r()[]{}:", ";',\"#.=-\f_a0"},
      {"digit", digit_p, "0123456789", "-a/:."},
      {"name-char", name_char_p, "-azAZ09mM", "._?: =\t"},
  };
  for (const auto& c : cases) {
    for (char ch : c.in) EXPECT_TRUE(c.cls(static_cast<unsigned char>(ch))) << c.name << " " << int(ch);
    for (char ch : c.out) EXPECT_FALSE(c.cls(static_cast<unsigned char>(ch))) << c.name << " " << int(ch);
    // Codes above 127 and the end-of-file code belong to none of these classes, so a code can be
    // tested without checking for the end first.
    for (int ch : {128, 200, 255, kEofChar, -1}) EXPECT_FALSE(c.cls(ch)) << c.name << " " << ch;
  }
  CharClass none = char_class("");
  for (int ch = 0; ch < 256; ++ch) EXPECT_FALSE(none(ch));
  EXPECT_TRUE(char_class("xx")('x'));
}

// A character that is no digit of the base gives -1, and so does the end of the file. Hex accepts
// both cases; 8 and 9 aren't octal.
TEST(CharClasses, DigitTables) {
  struct Case {
    const DigitTable& table;
    int ch, value;
  } cases[] = {
      {hex_digit_values, '0', 0},  {hex_digit_values, '9', 9},  {hex_digit_values, 'a', 10},
      {hex_digit_values, 'A', 10}, {hex_digit_values, 'f', 15}, {hex_digit_values, 'F', 15},
      {hex_digit_values, 'g', -1}, {hex_digit_values, 'G', -1}, {hex_digit_values, '-', -1},
      {dec_digit_values, '7', 7},  {dec_digit_values, 'a', -1}, {oct_digit_values, '7', 7},
      {oct_digit_values, '8', -1}, {oct_digit_values, '9', -1}, {dec_digit_values, kEofChar, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.table.lookup(c.ch), c.value) << char(c.ch);
}

// Files are written into a fresh directory that the test runs in, so paths stay short and relative.
class ReadFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "ombrel-reader-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs writable memory, and the name can be
    // copied only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // With a null buffer getcwd allocates the result, which is freed here once cwd_ has its copy.
    char* cwd = getcwd(nullptr, 0);
    cwd_ = cwd;
    std::free(cwd);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    // Go back first, so that the process isn't left in a directory that no longer exists.
    EXPECT_EQ(chdir(cwd_.c_str()), 0);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  static void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  static Outcome read(const std::string& path) {
    Session session;
    return run([&](Console& c) { return read_file(c, path); });
  }

  std::string dir_, cwd_;
};

std::string reading(const std::string& printed_path) { return "reading file " + printed_path + "\n"; }

// An include form is replaced by the forms of its file at that place, so a.scm gives x, p, r, q,
// y. A file already finished may be included again: c.scm is read twice, and an empty file adds no
// forms.
TEST_F(ReadFile, IncludesAreSplicedDepthFirst) {
  write("a.scm", "(define x 1)\n(include \"b.scm\")\n(define y 2)");
  write("b.scm", "(define p 1) (include \"c.scm\") (define q 2)\n");
  write("c.scm", "; nothing but a comment\n(define r 3)");
  write("empty.scm", "");
  write("twice.scm", "(include \"c.scm\") (include \"empty.scm\") (include \"c.scm\")");
  const std::string r = "{u0 ({u1 define} {u1 r} {u5 3})}";
  struct Case {
    std::string path, out;
  } cases[] = {
      {"a.scm", reading("\"a.scm\"") + reading("\"b.scm\"") + reading("\"c.scm\"") +
                    forms("{u0 ({u1 define} {u1 x} {u5 1})} {u0 ({u1 define} {u1 p} {u5 1})} " + r +
                          " {u0 ({u1 define} {u1 q} {u5 2})} {u0 ({u1 define} {u1 y} {u5 2})}")},
      {"empty.scm", reading("\"empty.scm\"") + forms("")},
      {"twice.scm", reading("\"twice.scm\"") + reading("\"c.scm\"") + reading("\"empty.scm\"") +
                        reading("\"c.scm\"") + forms(r + " " + r)},
  };
  for (const auto& c : cases) {
    Outcome o = read(c.path);
    EXPECT_EQ(o.out, c.out) << c.path;
    EXPECT_EQ(o.status, 14) << c.path;
  }
}

// New symbols are numbered in reading order, an included file's where its include form stands; paths
// and the include symbol itself create none.
TEST_F(ReadFile, SymbolIndicesFollowTheReadingOrderAcrossIncludes) {
  write("outer.scm", "(foo a.b)\n(include \"inner.scm\")\n(bar foo)");
  write("inner.scm", "(baz :qux lambda)");
  Session session;
  // Uses the session of this test instead of the one inside the read helper, because the symbols
  // are looked up after the read.
  ASSERT_EQ(testing::outcome_of([](Console& c) { read_file(c, "outer.scm"); }).status, 14);
  struct Case {
    const char* name;
    std::int64_t index;
  } cases[] = {{"foo", 94}, {"a", 95}, {"b", 96}, {"baz", 97}, {"qux", 98}, {"bar", 99}, {"lambda", 43},
               {"include", 92}};
  for (const auto& c : cases) {
    const Symbol* s = find_symbol(c.name);
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_EQ(s->index, c.index) << c.name;
  }
  for (const char* absent : {"outer.scm", "inner.scm", "a.b", ":qux"}) EXPECT_EQ(find_symbol(absent), nullptr) << absent;
  EXPECT_EQ(Session::current().symbols.counter(), 100);
}

TEST_F(ReadFile, LongPathIsCutInItsLineButOpenedWhole) {
  const std::string name(60, 'p');
  write(name, "ok");
  Outcome o = read(name);
  EXPECT_EQ(o.out, reading("\"" + std::string(52, 'p') + "...\"") + forms("{u1 ok}"));
  // 52 bytes is already cut, 51 is not.
  write(std::string(52, 'q'), "");
  EXPECT_EQ(read(std::string(52, 'q')).out, reading("\"" + std::string(52, 'q') + "...\"") + forms(""));
  write(std::string(51, 'r'), "");
  EXPECT_EQ(read(std::string(51, 'r')).out, reading("\"" + std::string(51, 'r') + "\"") + forms(""));
}

// The reading line comes before any failure, so it appears for files that can't be read as well.
// The cycle is found although "x.scm" comes back as "./x.scm", so paths aren't just compared as
// text. A failed open reports the path with a closing zero byte, the other reports without.
TEST_F(ReadFile, FailuresEndTheRunAfterTheReadingLine) {
  write("missing-include.scm", "(a) (include \"nope.scm\") (b)");
  write("bad-include.scm", "(a) (include \"bad.scm\")");
  write("bad.scm", "(b");
  write("self.scm", "(a) (include \"self.scm\")");
  write("x.scm", "(include \"y.scm\")");
  write("y.scm", "(include \"z.scm\")");
  write("z.scm", "(include \"./x.scm\")");
  // A directory can be opened but not read, which reaches the second kind of failure.
  mkdir("dir.scm", 0755);
  struct Case {
    std::string path, out;
    int status;
  } cases[] = {
      {"nope.scm", reading("\"nope.scm\"") + fails("open() failed", R"("nope.scm\0x00")"), 1},
      {"missing-include.scm",
       reading("\"missing-include.scm\"") + reading("\"nope.scm\"") + fails("open() failed", R"("nope.scm\0x00")"),
       1},
      {"bad-include.scm",
       reading("\"bad-include.scm\"") + reading("\"bad.scm\"") + fails(quoted("unexpected end of file")), 1},
      // A file that includes itself, directly or through others, is reported instead of read for ever.
      {"self.scm", reading("\"self.scm\"") + reading("\"self.scm\"") + fails("include cycle", quoted("self.scm")), 1},
      {"x.scm",
       reading("\"x.scm\"") + reading("\"y.scm\"") + reading("\"z.scm\"") + reading("\"./x.scm\"") +
           fails("include cycle", quoted("./x.scm")),
       1},
      {"dir.scm", reading("\"dir.scm\"") + fails("read() failed", quoted("dir.scm")), 1},
  };
  for (const auto& c : cases) {
    Outcome o = read(c.path);
    EXPECT_EQ(o.out, c.out) << c.path;
    EXPECT_EQ(o.status, c.status) << c.path;
  }
}

TEST_F(ReadFile, FormsAcrossBufferBoundaries) {
  // Tokens, strings and comments straddling the reader's 16 KiB buffers read as in one piece.
  std::string text, want;
  // Each form takes 22 to 25 bytes, about 124,000 in all, so the text crosses seven buffer
  // boundaries, and the uneven lengths put them at different points of a form.
  for (int i = 0; i < 5000; ++i) {
    text += "(sym" + std::to_string(i) + " \"s\\x41\" ;c\n #\\a)";
    if (i) want += " ";
    want += "{u0 ({u1 sym" + std::to_string(i) + "} {u2 \"sA\"} {u3 #\\a})}";
  }
  write("big.scm", text);
  Outcome o = read("big.scm");
  // Compared inside EXPECT_TRUE so that a failure doesn't print both long texts.
  EXPECT_TRUE(o.out == reading("\"big.scm\"") + forms(want));
}

// Deep and long input, read and printed on the compiler's big stack.
TEST_F(ReadFile, DeepAndLongInputDoNotCrash) {
  constexpr int kDepth = 100000;
  constexpr int kLength = 1000000;
  std::string nested = std::string(kDepth, '(') + std::string(kDepth, ')');
  std::string nested_want = "";
  // Only kDepth - 1 levels wrap something; the innermost list is empty and is written between the
  // two loops.
  for (int i = 1; i < kDepth; ++i) nested_want += "{u0 (";
  nested_want += "{u0 ()}";
  for (int i = 1; i < kDepth; ++i) nested_want += ")}";
  std::string longlist = "(";
  std::string longlist_want = "{u0 (";
  for (int i = 0; i < kLength; ++i) {
    longlist += i ? " 7" : "7";
    longlist_want += i ? " {u5 7}" : "{u5 7}";
  }
  longlist += ")";
  longlist_want += ")}";
  std::string quotes = std::string(kDepth, '\'') + "x";
  write("nested.scm", nested);
  write("long.scm", longlist);
  write("quotes.scm", quotes);
  write("string.scm", "\"" + std::string(kLength, 's') + "\"");
  write("record.scm", "{" + [] {
    std::string f;
    for (int i = 0; i < kLength / 10; ++i) f += " a=1";
    return f;
  }() + "}");

  struct Case {
    std::string path, want;  // no want: only the normal end of the run is checked
  } cases[] = {
      {"nested.scm", reading("\"nested.scm\"") + forms(nested_want)},
      {"long.scm", reading("\"long.scm\"") + forms(longlist_want)},
      {"quotes.scm", ""},
      {"string.scm", ""},
      {"record.scm", ""},
  };
  for (const auto& c : cases) {
    // Filled in through the lambda's reference, because the function on the big stack hands back
    // only a number.
    Outcome o{};
    int status = on_big_stack([&] {
      o = read(c.path);
      return o.status;
    });
    EXPECT_EQ(status, 14) << c.path;
    if (!c.want.empty()) {
      EXPECT_TRUE(o.out == c.want) << c.path << ": " << o.out.substr(0, 200);
    }
    EXPECT_EQ(o.out.rfind("#u\n"), o.out.size() - 3) << c.path;
  }
}

}  // namespace
}  // namespace ombrel
