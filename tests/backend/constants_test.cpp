/*
 * Checks how literals become C source for the runtime: one-word encodings, escaped strings, and
 * the section that defines pooled constants. The section tests add symbols and literals to the
 * context's pool, have them written as numbered constructed_N definitions, and compare the
 * resulting text exactly. Entry numbers follow the order of adding, so strings and symbols must be
 * added before a constant that refers to them. Each call of the fixture's section() emits the
 * whole pool again and replaces the console text held in out, so a check of out belongs to the
 * latest emission.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/constants.h"
#include "nodes/literal_dump.h"
#include "tests/backend/constant_tables.h"
#include "tests/backend/written.h"

namespace ombrel {
namespace {

using namespace testing;

// The text is copied into the arena, so the literal does not depend on the caller's buffer. Each
// call gives a separate literal object even for equal text, which matters because constants find
// their strings by object.
const Literal* S(std::string_view s) { return literal_string(arena().copy(s)); }
const Literal* I(std::int64_t n) { return literal_int(n); }
// Nothing is checked against the declared datatypes here, so a test can build a constructor of an
// unknown type and see it refused when it is emitted.
const Literal* con(const char* dt, const char* alt, std::initializer_list<const Literal*> args = {}) {
  return literal_constructor(intern(dt), intern(alt), items(args));
}

// Holds one context per test. A test that needs several independent pools sets
// context.literal_pool to nullptr, after which entry numbers and symbol numbers start again from
// 0.
class Constants : public ::testing::Test {
 protected:
  // Quoted lists are looked up as an ordinary datatype during emission, so the prelude's
  // declarations must be in place before a section is written.
  Constants() { declare_prelude(context); }

  // Emits the pool and returns the file text, leaving the console text in out. "#u\n" there means
  // the emitter returned normally; after a fatal error the level is not checked, and the file
  // holds what was written before the failure.
  std::string section() {
    const auto w = written([&](OutputFile& out) { emit_constructed(out, context); });
    if (w.out == "#u\n") {
      EXPECT_EQ(w.level, 1);  // back at the level of what follows
    }
    out = w.out;
    return w.file;
  }
  // The definition line of the newest entry.
  std::string last_definition() {
    const std::string file = section();
    // The symbol table line follows the last definition, so it marks where that definition ends.
    // It is written only when emission succeeds, so this helper needs a pool that emits without
    // error and holds at least one entry.
    const auto end = file.rfind("zolt_int zolt_internal_symbols");
    // The character at end - 1 is the newline closing the definition, so the search starts one
    // before it. If the definition is the first line, rfind gives npos; start + 1 then wraps to 0
    // and the length to end - 1, which still yields the whole line.
    const auto start = file.rfind('\n', end - 2);
    return file.substr(start + 1, end - start - 2);
  }
  // Puts n string entries in front, so the next entry has index n.
  void fill(int n) {
    for (int i = 0; i < n; ++i) add_literal(context, S("f"));
  }

  // Members are built in this order and destroyed in reverse, so the session is there before the
  // context and outlives it.
  Session session;
  BackendGlobals backend;
  Context context;
  std::string out;
};

TEST_F(Constants, Immediates) {
  // An integer n becomes 2n + 1, so 5 gives 11, and both ends of the 63-bit range still fit a
  // 64-bit word. A character is shifted left by eight bits with 2 in the low byte: 65 * 256 + 2 =
  // 16642. The booleans use 6 in the low byte, with true adding 256.
  struct Case {
    const Literal* literal;
    std::int64_t word;
  } cases[] = {
      {I(0), 1},
      {I(5), 11},
      {I(-1), -1},
      {I(1073741823), 2147483647},
      {I(4611686018427387903), 9223372036854775807},
      {I(-4611686018427387904), -9223372036854775807},
      {literal_char(65), 16642},
      {literal_char(kEofChar), 65794},
      {literal_char(0), 2},
      {literal_char('\n'), 2562},
      {literal_undefined(), 14},
      {literal_bool(false), 6},
      {literal_bool(true), 262},
      // The alternative alone decides.
      {con("bool", "true", {I(1)}), 262},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_immediate(c.literal), c.word) << literal_to_string(c.literal);

  // None of these fits in one word. The last two show that a constructor needs both the datatype
  // bool and one of its two alternatives: "maybe" fails on the alternative, "shape" on the
  // datatype although its alternative is "false".
  for (const Literal* l : {S("x"), literal_symbol(intern("x")), literal_vector(nullptr), quoted_list({}),
                           con("bool", "maybe"), con("shape", "false")}) {
    const auto r = outcome_of([&](Console&) { encode_immediate(l); });
    EXPECT_EQ(r.out, fatal_text("expected immediate literal ", to_printed_string(l)));
    EXPECT_EQ(r.status, 1);
  }
  // The expected messages above are built with to_printed_string itself, so its output is pinned
  // separately here.
  EXPECT_EQ(to_printed_string(S("x")), "{u0 \"x\"}");
  EXPECT_EQ(to_printed_string(quoted_list({I(1)})), "{u5 list cons ({u1 1} {u5 list nil ()})}");
  EXPECT_EQ(to_printed_string(literal_undefined()), "<u3>");
}

TEST_F(Constants, EscapedStrings) {
  // Control bytes other than tab, newline and carriage return take exactly three octal digits. C
  // reads at most three, so byte 1 followed by the digit 2 becomes \0012 and the 2 stays a
  // character of its own. The input is split as "\x01" "2" because a hex escape would otherwise
  // take in the 2.
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"", ""},
      {"a b?'~", "a b?'~"},
      {"\"\\a", "\\\"\\\\a"},
      {"\t\n\r", "\\t\\n\\r"},
      {std::string(1, '\0'), "\\000"},
      {"\x01" "2", "\\0012"},
      {"\x07\x08\x0b\x0c", "\\007\\010\\013\\014"},
      {"\x1b\x1f", "\\033\\037"},
      {std::string(3, '\0'), "\\000\\000\\000"},
      // No "??" is written: it would open a trigraph under the standard C modes ("?\?" is "??" here).
      {"a?\?/b?\?=c?\?(d", "a?\\077/b?\\077=c?\\077(d"},
      {"?\?\?", "?\\077\\077"},
      {"?", "?"},
      {"?a?\"?", "?a?\\\"?"},
      {"?\?\x01?", "?\\077\\001?"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_string(c.bytes), c.text) << c.text;
  // Zero gives no digits at all, so this function does not pad; the three digits of \000 above
  // have to come from elsewhere.
  EXPECT_EQ(int_to_oct_string(0), "");
  EXPECT_EQ(int_to_oct_string(8), "10");
  EXPECT_EQ(int_to_oct_string(255), "377");

  for (int code : {127, 128, 200, 255}) {
    // Where char is signed, codes from 128 up turn negative in the string. The message must still
    // name the code from 0 to 255, so the byte has to be read as unsigned.
    const std::string s = "ok" + std::string(1, static_cast<char>(code));
    EXPECT_EQ(outcome_of([&](Console&) { escape_string(s); }).out,
              fatal_text("unable to oct-encode character", to_printed_string(Char{code})));
  }
}

TEST_F(Constants, TheSectionOfOneProgram) {
  // (begin '(1 2) #("x" "x") 'bar {b=1 a=2} (:red)), compiled from the last expression to the first.
  add_symbol(context, intern("bar"));
  // Both elements are separate objects with the same text, and they get separate entries, 2 and 3.
  const Literal* vec = literal_vector(items({S("x"), S("x")}));
  // Records the strings inside the vector as entries of their own. This must come before the
  // vector is added: its slots refer to them as UPTR0(2) and UPTR0(3), and emission fails on a
  // string it cannot find in the pool.
  scan_strings(context, vec);
  add_literal(context, vec);
  add_literal(context, quoted_list({I(1), I(2)}));
  // A symbol takes two entries, its name string and then the symbol object. In constructed_5 word
  // 0 points at the first pair, which lies at word 4 after the pair for 2 at words 1 to 3; the
  // integers 2 and 1 appear as 5 and 3.
  EXPECT_EQ(section(),
            "zolt_string constructed_0 = {STRING_HEADER(3), 3, \"bar\" };\n"
            "// symbol bar\n"
            "zolt_int constructed_1[] = {UPTR(1,1), SYMBOL_HEADER, UPTR0(0), INTCON(0)};\n"
            "zolt_string constructed_2 = {STRING_HEADER(1), 1, \"x\" };\n"
            "zolt_string constructed_3 = {STRING_HEADER(1), 1, \"x\" };\n"
            "zolt_int constructed_4[] = {UPTR(4,1),(2<<8)|TC_VECTOR,UPTR0(2),UPTR0(3)};\n"
            "zolt_int constructed_5[] = {UPTR(5,4),CONS_HEADER,5,TC_NIL,CONS_HEADER,3,UPTR(5,1)};\n"
            "zolt_int zolt_internal_symbols[] = {(1<<8)|TC_VECTOR, UPTR(1,1)};\n"
            "#define ZOLT_CONSTANT_VECTORS 1\n"
            "zolt_int zolt_constant_vectors[ZOLT_CONSTANT_VECTORS] = {UPTR(4,1)};\n");
}

TEST_F(Constants, EmptyPool) {
  // The symbol table is written even with no symbols, with a count of 0. The comma before the
  // closing brace is valid in a C initializer.
  EXPECT_EQ(section(), "zolt_int zolt_internal_symbols[] = {(0<<8)|TC_VECTOR, };\n");
}

// The collector takes the slots of every vector constant as roots: the list names each vector with a
// slot, nested ones by their place inside their constant, and is left out where there is none.
TEST_F(Constants, VectorConstantsAreListedForTheCollector) {
  // '(#(1 #(2)) #()) then #("s"): the inner vector is laid out first; the empty one has no slot.
  add_literal(context, quoted_list({literal_vector(items({I(1), literal_vector(items({I(2)}))})),
                                    literal_vector(nullptr)}));
  // The same object is added alone and then placed in the vector, which is how the slot resolves
  // to UPTR0(1).
  const Literal* s = S("s");
  add_literal(context, s);
  add_literal(context, literal_vector(items({s})));
  // In constructed_0 the inner vector starts at word 1, the outer one at word 3 and the empty one
  // at word 6, followed by the two pairs at 7 and 10. The root list therefore names (0,1) and
  // (0,3) but not (0,6), and (2,1) for the last constant.
  EXPECT_EQ(section(),
            "zolt_int constructed_0[] = {UPTR(0,10),(1<<8)|TC_VECTOR,5,(2<<8)|TC_VECTOR,3,UPTR(0,1),"
            "(0<<8)|TC_VECTOR,CONS_HEADER,UPTR(0,6),TC_NIL,CONS_HEADER,UPTR(0,3),UPTR(0,7)};\n"
            "zolt_string constructed_1 = {STRING_HEADER(1), 1, \"s\" };\n"
            "zolt_int constructed_2[] = {UPTR(2,1),(1<<8)|TC_VECTOR,UPTR0(1)};\n"
            "zolt_int zolt_internal_symbols[] = {(0<<8)|TC_VECTOR, };\n"
            "#define ZOLT_CONSTANT_VECTORS 3\n"
            "zolt_int zolt_constant_vectors[ZOLT_CONSTANT_VECTORS] = {UPTR(0,1), UPTR(0,3), UPTR(2,1)};\n");
  EXPECT_EQ(out, "#u\n");

  // Strings, symbols, lists, constructors and empty vectors: the section ends as it always did.
  context.literal_pool = nullptr;
  declare(context, "shape", {"dot", "pair"});
  // Added before the list that quotes it, so the list can point at the symbol object as UPTR(1,1).
  add_symbol(context, intern("sym"));
  add_literal(context, literal_vector(nullptr));
  add_literal(context, quoted_list({literal_symbol(intern("sym")), literal_vector(nullptr)}));
  add_literal(context, con("shape", "pair", {I(5), con("shape", "dot")}));
  // Both empty vectors are laid out but no root list follows. UOHEAD(2,1) carries two fields and
  // alternative 1, "pair"; the field "dot" has no arguments and is stored in place as UITAG(0).
  EXPECT_EQ(section(),
            "zolt_string constructed_0 = {STRING_HEADER(3), 3, \"sym\" };\n"
            "// symbol sym\n"
            "zolt_int constructed_1[] = {UPTR(1,1), SYMBOL_HEADER, UPTR0(0), INTCON(0)};\n"
            "zolt_int constructed_2[] = {UPTR(2,1),(0<<8)|TC_VECTOR};\n"
            "zolt_int constructed_3[] = {UPTR(3,5),(0<<8)|TC_VECTOR,CONS_HEADER,UPTR(3,1),TC_NIL,CONS_HEADER,"
            "UPTR(1,1),UPTR(3,2)};\n"
            "zolt_int constructed_4[] = {UPTR(4,1),UOHEAD(2,1),11,UITAG(0)};\n"
            "zolt_int zolt_internal_symbols[] = {(1<<8)|TC_VECTOR, UPTR(1,1)};\n");
  EXPECT_EQ(out, "#u\n");
}

TEST_F(Constants, LayoutOfOneConstant) {
  declare(context, "shape", {"dot", "pair"});
  // Alternatives named like those of a list, under another datatype: they must come out as UOHEAD
  // and UITAG, not as CONS_HEADER and TC_NIL.
  declare(context, "odd", {"cons", "nil"});
  // The index is the entry number the constant should get, and it appears both in the name and in
  // each pointer into the constant itself. A value that fits in one word, such as the empty list,
  // is defined as that word with no leading pointer.
  struct Case {
    int index;
    std::function<const Literal*()> make;
    std::string line;
  } cases[] = {
      {7, [] { return quoted_list({I(1), I(2)}); },
       "zolt_int constructed_7[] = {UPTR(7,4),CONS_HEADER,5,TC_NIL,CONS_HEADER,3,UPTR(7,1)};"},
      {5, [] { return quoted_list({}); }, "zolt_int constructed_5[] = {TC_NIL};"},
      {2, [] { return con("shape", "dot"); }, "zolt_int constructed_2[] = {UITAG(0)};"},
      {9, [] { return literal_vector(nullptr); }, "zolt_int constructed_9[] = {UPTR(9,1),(0<<8)|TC_VECTOR};"},
      {4, [] { return literal_vector(items({I(3), quoted_list({})})); },
       "zolt_int constructed_4[] = {UPTR(4,1),(2<<8)|TC_VECTOR,7,TC_NIL};"},
      {3, [] { return con("shape", "pair", {I(5), con("shape", "dot")}); },
       "zolt_int constructed_3[] = {UPTR(3,1),UOHEAD(2,1),11,UITAG(0)};"},
      // The vector is laid out before the pair that holds it.
      {1, [] { return quoted_list({literal_vector(items({I(0)}))}); },
       "zolt_int constructed_1[] = {UPTR(1,3),(1<<8)|TC_VECTOR,1,CONS_HEADER,UPTR(1,1),TC_NIL};"},
      // The runtime's texts need both names.
      {0, [] { return con("odd", "cons", {con("odd", "nil")}); },
       "zolt_int constructed_0[] = {UPTR(0,1),UOHEAD(1,0),UITAG(1)};"},
      {0, [] { return quoted_list({literal_bool(false), literal_bool(true)}); },
       "zolt_int constructed_0[] = {UPTR(0,4),CONS_HEADER,(zolt_int)ZOLT_TRUE,TC_NIL,CONS_HEADER,"
       "(zolt_int)ZOLT_FALSE,UPTR(0,1)};"},
      {0, [] { return literal_vector(items({I(-3), literal_char('A'), literal_undefined()})); },
       "zolt_int constructed_0[] = {UPTR(0,1),(3<<8)|TC_VECTOR,-5,16642,14};"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty pool, and the filler strings then take entries 0 to index -
    // 1.
    context.literal_pool = nullptr;
    fill(c.index);
    add_literal(context, c.make());
    EXPECT_EQ(last_definition(), c.line);
  }
}

TEST_F(Constants, StringsAndSymbolsInsideConstants) {
  fill(5);
  const Literal* s = S("in");
  add_literal(context, s);                                   // 5
  fill(5);                                                   // 6 .. 10
  // The result is the entry of the symbol object, 12, not that of its name string, 11.
  const std::int64_t k = add_symbol(context, intern("foo"));  // 11, 12
  ASSERT_EQ(k, 12);
  const Literal* v = literal_vector(items({s, literal_symbol(intern("foo")), quoted_list({literal_symbol(intern("foo"))})}));
  add_literal(context, v);
  // A string is referred to at word 0 of its entry, UPTR0(5), while a symbol object begins at word
  // 1 after its leading pointer, UPTR(12,1). The nested list takes words 1 to 3, which puts the
  // vector's header at word 4.
  EXPECT_EQ(last_definition(),
            "zolt_int constructed_13[] = {UPTR(13,4),CONS_HEADER,UPTR(12,1),TC_NIL,(3<<8)|TC_VECTOR,UPTR0(5),"
            "UPTR(12,1),UPTR(13,1)};");
}

TEST_F(Constants, SymbolsCountInPoolOrder) {
  add_symbol(context, intern("foo"));
  add_literal(context, literal_vector(items({I(1)})));
  add_literal(context, S("tab\ta"));
  add_literal(context, S(""));
  add_symbol(context, intern("b\"ar"));
  // INTCON counts symbols alone: the second symbol is number 1 although its entry is 6. String
  // lengths count the bytes of the text before escaping, so "tab\ta" has length 5 although the tab
  // is written as two characters.
  EXPECT_EQ(section(),
            "zolt_string constructed_0 = {STRING_HEADER(3), 3, \"foo\" };\n"
            "// symbol foo\n"
            "zolt_int constructed_1[] = {UPTR(1,1), SYMBOL_HEADER, UPTR0(0), INTCON(0)};\n"
            "zolt_int constructed_2[] = {UPTR(2,1),(1<<8)|TC_VECTOR,3};\n"
            "zolt_string constructed_3 = {STRING_HEADER(5), 5, \"tab\\ta\" };\n"
            "zolt_string constructed_4 = {STRING_HEADER(0), 0, \"\" };\n"
            "zolt_string constructed_5 = {STRING_HEADER(4), 4, \"b\\\"ar\" };\n"
            "// symbol b\"ar\n"
            "zolt_int constructed_6[] = {UPTR(6,1), SYMBOL_HEADER, UPTR0(5), INTCON(1)};\n"
            "zolt_int zolt_internal_symbols[] = {(2<<8)|TC_VECTOR, UPTR(1,1), UPTR(6,1)};\n"
            "#define ZOLT_CONSTANT_VECTORS 1\n"
            "zolt_int zolt_constant_vectors[ZOLT_CONSTANT_VECTORS] = {UPTR(2,1)};\n");
}

// A backslash at the end of a // comment would join the next line to it and swallow the symbol's
// definition. Only that last character is written in octal; backslashes elsewhere in the name stay
// as they are.
TEST_F(Constants, ASymbolEndingInABackslashKeepsItsCommentToOneLine) {
  add_symbol(context, intern("a\\"));
  add_symbol(context, intern("\\b\\\\"));
  add_symbol(context, intern("c\\d"));
  add_symbol(context, intern("e?\?/"));  // its end is a backslash under the standard C modes
  add_symbol(context, intern("f?\?/g"));
  add_symbol(context, intern("h?/"));
  const std::string file = section();
  EXPECT_NE(file.find("\n// symbol e?\?\\057\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\n// symbol f?\?/g\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\n// symbol h?/\n"), std::string::npos) << file;
  EXPECT_NE(file.find("{STRING_HEADER(4), 4, \"e?\\077/\" };"), std::string::npos) << file;
  EXPECT_NE(file.find("\n// symbol a\\134\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\n// symbol \\b\\\\134\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\n// symbol c\\d\n"), std::string::npos) << file;
  // The names themselves are the string constants, escaped as every string is.
  EXPECT_NE(file.find("{STRING_HEADER(2), 2, \"a\\\\\" };"), std::string::npos) << file;
}

// gcc splices at a backslash that only blanks part from the line end, and ends a line at a carriage
// return: such names have their comment escaped, every other control byte stays as it is.
TEST_F(Constants, NoByteOfASymbolEndsOrExtendsItsCommentLine) {
  using namespace std::string_literals;
  // Spaces, tabs, form feeds, vertical tabs and zero bytes after a final backslash count as blank,
  // so the backslash is still escaped; bytes such as \x01 do not. In "g\\\n" the newline is
  // escaped instead, which leaves the backslash no longer last. The s suffix keeps names whole
  // past a zero byte.
  struct Case {
    std::string name, comment;
  } cases[] = {
      {"a\\\f", "a\\134\f"},
      {"a\\\v", "a\\134\v"},
      {"a\\\f\f", "a\\134\f\f"},
      {"a\\\v\f", "a\\134\v\f"},
      {"a\\ \t", "a\\134 \t"},
      {"a\\\0"s, "a\\134\0"s},
      {"\\\f", "\\134\f"},
      {"b\\\\\f", "b\\\\134\f"},
      {"e?\?/\f", "e?\?\\057\f"},
      {"e?\?/\v\f", "e?\?\\057\v\f"},
      {"g\nh", "g\\012h"},
      {"g\rh", "g\\015h"},
      {"g\\\n", "g\\\\012"},
      {"g\\\r\f", "g\\\\015\f"},
      // Nothing splices: kept byte for byte.
      {"a\f", "a\f"},
      {"a\f\f", "a\f\f"},
      {"a\\\fb", "a\\\fb"},
      {"a\\\x01", "a\\\x01"},
      {"a\\\x1f", "a\\\x1f"},
      {"\x01\x02\x1b\x1c", "\x01\x02\x1b\x1c"},
      {"a\0b"s, "a\0b"s},
      {"e?/\f", "e?/\f"},
      {"e?\?/x\f", "e?\?/x\f"},
      {"e?\?\f", "e?\?\f"},
  };
  for (const auto& c : cases) add_symbol(context, intern(c.name));
  const std::string file = section();
  // The search includes the start of the following line, so it also proves that the definition
  // begins on a line of its own right after the comment.
  for (const auto& c : cases)
    EXPECT_NE(file.find("\n// symbol " + c.comment + "\nzolt_int constructed_"), std::string::npos) << c.comment;
}

TEST_F(Constants, TypeCodesFitTheirByte) {
  std::vector<std::string_view> names;
  std::vector<std::string> owned;
  for (int i = 0; i < 60; ++i) owned.push_back("a" + std::to_string(i));
  // The views are taken only once owned is complete, since growing the vector could move the
  // strings and leave earlier views dangling.
  for (const auto& n : owned) names.push_back(n);
  Datatype* d = make_datatype(intern("wide"));
  // Alternatives are added in order, so the number in each name is also its index, as in
  // UOHEAD(1,53) for a53.
  for (auto n : names) d->add(make_alt(d->tvars(), intern(n), nullptr));
  context.datatypes = alist_entry<const Symbol*, const Datatype*>(d->name, d, context.datatypes);

  // With arguments, index 53 is the highest accepted. Without arguments even index 59 passes,
  // because the value is a single UITAG word.
  add_literal(context, con("wide", "a53", {I(0)}));
  add_literal(context, con("wide", "a59"));  // an immediate: no type code
  EXPECT_EQ(last_definition(), "zolt_int constructed_1[] = {UITAG(59)};");
  EXPECT_NE(section().find("zolt_int constructed_0[] = {UPTR(0,1),UOHEAD(1,53),1};\n"), std::string::npos);

  // One index higher fails, but only when this entry is reached: the two definitions before it
  // stay in the file, and the symbol table is never written.
  add_literal(context, con("wide", "a54", {I(0)}));
  const std::string file = section();
  EXPECT_EQ(out, fatal_text("too many alternatives", "a54"));
  EXPECT_EQ(file,
            "zolt_int constructed_0[] = {UPTR(0,1),UOHEAD(1,53),1};\n"
            "zolt_int constructed_1[] = {UITAG(59)};\n");
}

// Entries are written in pool order as they are converted, so an error in entry 1 leaves the
// finished line of entry 0 and nothing after it.
TEST_F(Constants, FailuresKeepTheLinesBefore) {
  const std::string first = "zolt_string constructed_0 = {STRING_HEADER(1), 1, \"f\" };\n";
  // A constructor is refused for its datatype before its alternative is considered, and a string
  // with several bytes that cannot be written is reported by the first, 0xc3 here.
  struct Case {
    std::function<const Literal*()> make;
    std::string report;
  } cases[] = {
      {[] { return con("nosuch", "x", {I(1)}); }, fatal_text("no such datatype", "nosuch")},
      {[] { return quoted_list({con("shape", "x")}); }, fatal_text("no such datatype", "shape")},
      {[] { return con("list", "snoc", {I(1)}); }, fatal_text("no such alt in datatype", "snoc")},
      {[] { return literal_vector(items({literal_symbol(intern("ghost"))})); }, fatal_text("unknown symbol?", "ghost")},
      // Same text as the recorded string, but another object.
      {[] { return literal_vector(items({S("f")})); }, fatal_text("", "\"emit-constructed: lost string\"")},
      {[] { return S("caf\xc3\xa9"); },
       fatal_text("unable to oct-encode character", to_printed_string(Char{0xc3}))},
  };
  for (const auto& c : cases) {
    context.literal_pool = nullptr;
    fill(1);
    add_literal(context, c.make());
    EXPECT_EQ(section(), first);
    EXPECT_EQ(out, c.report);
  }
}

// With 300,000 nested pairs, a walk that recursed once per pair could exhaust the stack, so the
// layout must be done without such recursion.
TEST_F(Constants, ALongQuotedListNeedsNoStack) {
  const int n = 300000;
  const Literal* tail = quoted_list({});
  // Built from the end, since each pair needs its tail to exist already.
  for (int i = n - 1; i >= 0; --i) tail = literal_constructor(sym::list, sym::cons, items({I(i), tail}));
  add_literal(context, tail);
  const std::string line = last_definition();
  // The last element's pair comes first, the first element's pair last; word 0 points at it.
  const std::string head = "zolt_int constructed_0[] = {UPTR(0," + std::to_string(3 * (n - 1) + 1) + "),CONS_HEADER," +
                           std::to_string(2 * (n - 1) + 1) + ",TC_NIL,CONS_HEADER,";
  // Each pair takes three words after word 0, so the first element's pair is at 3 * 299999 + 1 =
  // 899998. The first integer written is the last element, 299999, encoded as 599999.
  EXPECT_EQ(line.substr(0, head.size()), head);
  EXPECT_TRUE(line.ends_with(",CONS_HEADER,1,UPTR(0," + std::to_string(3 * (n - 2) + 1) + ")};"));
}

TEST_F(Constants, InternalSymbolsOldestFirst) {
  add_symbol(context, intern("a"));                         // 0, 1
  add_literal(context, literal_vector(nullptr));           // 2
  add_symbol(context, intern("b"));                         // 3, 4
  add_symbol(context, intern("a"));                         // known: nothing added
  // The table is emitted alone, starting from level 0, and still ends at level 1, so the emitter
  // sets the level itself. Repeating "a" leaves the count at 2, and the pointers follow the order
  // in which the symbols were first added.
  const auto w = written([&](OutputFile& out) { emit_internal_symbols(out, context); }, 0);
  EXPECT_EQ(w.file, "zolt_int zolt_internal_symbols[] = {(2<<8)|TC_VECTOR, UPTR(1,1), UPTR(4,1)};\n");
  EXPECT_EQ(w.level, 1);
}

}  // namespace
}  // namespace ombrel
