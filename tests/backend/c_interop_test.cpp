/*
 * Pins the C text the back end writes and the errors it gives instead. wrap_in converts a value
 * for use in C, wrap_out converts a C result back, and cexp_subst puts argument texts into a
 * template; other cases cover mangled names, tags of alternatives and the record type guessed from
 * some of its labels. Success is compared as exact text, failure as the fatal output captured by
 * run_report. The fixture builds its session before the back-end globals.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/backend_globals.h"
#include "backend/c_interop.h"
#include "core/run.h"
#include "tests/support/outcome.h"
#include "types/type.h"

namespace ombrel {
namespace {

using testing::fatal_text;

std::string run_report(const std::function<void()>& body) {
  return testing::outcome_of([&](Console&) { body(); }).out;
}

const Type* P(std::string_view name, std::vector<const Type*> args = {}) {
  return pred(intern(name), list_from(args));
}

class CInterop : public ::testing::Test {
 protected:
  Session session;
  BackendGlobals backend;
  Counter tvars{5};
};

// The type picks the conversion: integer types are unboxed, strings and buffers become pointers to
// their data, and a type variable passes as it is. For a buffer the +1 acts on a zolt_vector
// pointer, so it skips one whole zolt_vector, not one byte, before the data is used.
TEST_F(CInterop, WrapInByType) {
  struct Case {
    const Type* type;
    std::string x, text;
  } cases[] = {
      {new_tvar(tvars), "r0", "r0"},
      {P("raw", {P("string", {P("int")})}), "r0", "((zolt_string*)(r0))"},
      {P("continuation"), "r1", "r1"},
      {P("char"), "r1", "r1"},
      {P("symbol"), "r1", "r1"},
      {P("vector", {P("int")}), "r1", "r1"},
      {P("arrow", {P("int"), P("int")}), "r1", "r1"},
      {P("ptr"), "r1", "r1"},
      {P("buffer", {P("char")}), "r2", "((char*)(((zolt_vector*)r2)+1))"},
      {P("buffer", {P("struct", {P("stat")})}), "r2", "((struct stat*)(((zolt_vector*)r2)+1))"},
      {P("cstring"), "r3", "(char*)r3"},
      {P("string"), "r4", "((zolt_string*)(r4))->data"},
      {P("int"), "r5", "unbox(r5)"},
      {P("uint16_t"), "r1", "unbox(r1)"},
      {P("int64_t"), "r1", "unbox(r1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(type_repr(c.type));
    const std::string_view x = arena().copy(c.x);
    const std::string_view got = wrap_in(c.type, x);
    EXPECT_EQ(got, c.text);
    // A text that passes unchanged is the argument itself.
    if (c.text == c.x) {
      EXPECT_EQ(got.data(), x.data());
    }
  }
}

// raw takes exactly one argument, which must be string; none, two, another type or a variable is
// refused. A buffer with two arguments fails with the message of ombrel_type_to_c_type instead.
TEST_F(CInterop, WrapInFailures) {
  const Type* tv = new_tvar(tvars);
  struct Case {
    const Type* type;
    std::string message;
    std::string object;  // empty: the type itself
  } cases[] = {
      {P("raw", {P("int")}), "unknown raw type in %cexp", ""},
      {P("raw"), "unknown raw type in %cexp", ""},
      {P("raw", {P("string"), P("string")}), "unknown raw type in %cexp", ""},
      {P("raw", {tv}), "unknown raw type in %cexp", ""},
      {P("bool"), "wrap-in:", ""},
      {P("undefined"), "wrap-in:", ""},
      {P("list", {P("int")}), "wrap-in:", ""},
      {P("buffer", {P("char"), P("int")}), "malformed ctype", "\"buffer(char, int)\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string object = c.object.empty() ? to_printed_string(c.type) : c.object;
    EXPECT_EQ(run_report([&] { wrap_in(c.type, "r0"); }), fatal_text(c.message, object));
  }
}

// Types are written from the inside out: buffer(buffer(char)) gives (char*) first, then
// ((char*)*). struct puts its word in front of its single argument.
TEST_F(CInterop, CTypes) {
  struct Case {
    const Type* type;
    std::string text;
  } cases[] = {
      {P("int"), "int"},
      {P("uint8_t"), "uint8_t"},
      {P("struct", {P("stat")}), "struct stat"},
      {P("buffer", {P("buffer", {P("char")})}), "((char*)*)"},
      {P("buffer", {P("struct", {P("stat")})}), "(struct stat*)"},
      {P("struct", {P("buffer", {P("int")})}), "struct (int*)"},
      // Without arguments the wrappers are plain names.
      {P("struct"), "struct"},
      {P("buffer"), "buffer"},
  };
  for (const auto& c : cases) EXPECT_EQ(ombrel_type_to_c_type(c.type), c.text) << type_repr(c.type);

  const Type* tv = new_tvar(tvars);
  const std::string tv_text = "\"t" + std::to_string(tv->id) + "\"";
  EXPECT_EQ(run_report([&] { ombrel_type_to_c_type(tv); }), fatal_text("malformed ctype", tv_text));
  // The innermost offender is reported, not the whole type.
  EXPECT_EQ(run_report([&] { ombrel_type_to_c_type(P("buffer", {tv})); }), fatal_text("malformed ctype", tv_text));
  EXPECT_EQ(run_report([&] { ombrel_type_to_c_type(P("struct", {P("a"), P("b")})); }),
            fatal_text("malformed ctype", "\"struct(a, b)\""));
  EXPECT_EQ(run_report([&] { ombrel_type_to_c_type(P("list", {P("int")})); }),
            fatal_text("malformed ctype", "\"list(int)\""));
}

// Recursion per level would need 200000 frames here. Each level adds three characters, an opening
// parenthesis, a star and a closing one, so the result has 200000 * 3 + 4 = 600004.
TEST_F(CInterop, DeeplyNestedBufferTypeNeedsNoStack) {
  const int depth = 200000;
  const Type* t = P("char");
  for (int i = 0; i < depth; ++i) t = P("buffer", {t});
  const std::string text(ombrel_type_to_c_type(t));
  EXPECT_EQ(text, std::string(depth, '(') + "char" + [&] {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "*)";
    return s;
  }());
}

// This direction accepts more: undefined passes unchanged and bool gets a test, while wrap_in
// refuses both. An integer result is cast to zolt_int before boxing, whatever its C width.
TEST_F(CInterop, WrapOutByType) {
  struct Case {
    const Type* type;
    std::string text;
  } cases[] = {
      {new_tvar(tvars), "f(x)"},
      {P("ptr"), "(object*)f(x)"},
      {P("cstring"), "(object*)f(x)"},
      {P("bool"), "ZOLT_TEST(f(x))"},
      {P("int"), "box((zolt_int)f(x))"},
      {P("uint32_t"), "box((zolt_int)f(x))"},
      {P("string"), "f(x)"},
      {P("char"), "f(x)"},
      {P("undefined"), "f(x)"},
      {P("symbol"), "f(x)"},
      {P("tree", {P("int")}), "f(x)"},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap_out(c.type, "f(x)"), c.text) << type_repr(c.type);
}

// A percent sign takes the one character after it, from left to right: %12 is argument 1 followed
// by a plain 2, and %%%0 is a percent sign followed by argument 0.
TEST_F(CInterop, CexpSubst) {
  const auto args = list_from(std::vector<std::string_view>{"A", "B", "C"});
  struct Case {
    std::string templ;
    std::string text;
  } cases[] = {
      {"", ""},
      {"getpid()", "getpid()"},
      {"%0", "A"},
      {"%1%0", "BA"},
      {"%0*%0", "A*A"},
      {"%12", "B2"},
      {"100%%", "100%"},
      {"%%0", "%0"},
      {"%%%0", "%A"},
      {"%%%%", "%%"},
      {"f(%0, \"%%s\", %2)", "f(A, \"%s\", C)"},
  };
  for (const auto& c : cases) EXPECT_EQ(cexp_subst(c.templ, args), c.text) << c.templ;
  EXPECT_EQ(cexp_subst("%%", nullptr), "%");
  EXPECT_EQ(cexp_subst("%0", cons(std::string_view("unbox(r1)"), List<std::string_view>{nullptr})), "unbox(r1)");

  // A percent sign must be followed by a digit or another percent sign. In a%%b% the pair is
  // consumed first, so the one at the end stands alone.
  for (std::string bad : {"%", "abc%", "%%%", "%d", "% 0", "a%%b%"})
    EXPECT_EQ(run_report([&] { cexp_subst(bad, args); }),
              fatal_text("malformed cexp template string", "\"" + bad + "\""))
        << bad;
  // With three arguments the indices run from 0 to 2, so 3 is the first refused. The template
  // itself is well formed, hence the list's message.
  for (std::string far : {"%9", "%3"})
    EXPECT_EQ(run_report([&] { cexp_subst(far, args); }), fatal_text("", "\"list index out of range\""));
  EXPECT_EQ(run_report([&] { cexp_subst("%0", nullptr); }), fatal_text("", "\"list index out of range\""));
}

// A dash becomes an underscore, some signs get words, and capitals and other bytes become an
// underscore and unpadded lower-case hex: A is 0x41, so _41, and a tab is _9. A result of just one
// underscore becomes minus, whichever sign it came from. Bytes from 0x80 up must be read as
// unsigned to give two digits. Since a-b and a_b come out alike, the mapping alone does not keep
// names apart.
TEST_F(CInterop, FrobName) {
  struct Case {
    std::string name, text;
  } cases[] = {
      {"x_1", "x_1"},
      {"A", "_41"},
      {"Z", "_5a"},
      {"PP", "_50_50"},
      {"%%", "_percent_percent"},
      {"-", "minus"},
      {"_", "minus"},
      {"--", "__"},
      {"-x", "_x"},
      {"a-b", "a_b"},
      {"a_b", "a_b"},
      {"", ""},
      {"!*?+", "_bang_splat_question_plus"},
      {std::string("\t"), "_9"},
      // The library writes zero as "0", so a NUL byte is not the lone "_" of "minus".
      {std::string(1, '\0'), "_0"},
      {"\x80\xff", "_80_ff"},
  };
  for (const auto& c : cases) EXPECT_EQ(frob_name(c.name), c.text) << c.name;
}

// A label is FUN_ before the mangled name. For =_272 the sign becomes _3d and the rest stays, so
// the two underscores in FUN__3d_272 are the prefix's and the hex code's.
TEST_F(CInterop, FunctionLabels) {
  struct Case {
    std::string name, label;
  } cases[] = {
      {"vars-get-var_257", "FUN_vars_get_var_257"},
      {"vars-set-flag!_259", "FUN_vars_set_flag_bang_259"},
      {"eq?_296", "FUN_eq_question_296"},
      {"parse-type*_472", "FUN_parse_type_splat_472"},
      {"+_280", "FUN__plus_280"},
      {"=_272", "FUN__3d_272"},
      {"<_274", "FUN__3c_274"},
      {"pair->first_311", "FUN_pair__3efirst_311"},
      {"^call/cc_308", "FUN__5ecall_2fcc_308"},
      {"list:cons_3", "FUN_list_3acons_3"},
      {"U-row_3311", "FUN__55_row_3311"},
      {"PP_2421", "FUN__50_50_2421"},
      {"expand-%%cexp_2051_i4667_i4772", "FUN_expand__percent_percentcexp_2051_i4667_i4772"},
  };
  for (const auto& c : cases) EXPECT_EQ(gen_function_label(intern(c.name)), c.label);
}

// Special names depend on the function as well as on datatype and alternative: cons is TC_PAIR
// from get_uotag but a plain number from get_uitag, and nil the other way round. Where a special
// name applies, the index is ignored, as with 7 for cons.
TEST_F(CInterop, AlternativeTags) {
  const Symbol* mine = intern("shape");
  const Symbol* circle = intern("circle");
  EXPECT_EQ(get_uotag(sym::list, sym::cons, 7), "TC_PAIR");
  EXPECT_EQ(get_uotag(sym::symbol, sym::t, 0), "TC_SYMBOL");
  EXPECT_EQ(get_uotag(sym::list, sym::nil, 1), "UOTAG(1)");
  EXPECT_EQ(get_uotag(mine, circle, 0), "UOTAG(0)");
  EXPECT_EQ(get_uotag(mine, circle, 12), "UOTAG(12)");
  EXPECT_EQ(get_uitag(sym::list, sym::nil, 3), "TC_NIL");
  EXPECT_EQ(get_uitag(sym::bool_, sym::false_, 9), "(zolt_int)ZOLT_FALSE");
  EXPECT_EQ(get_uitag(sym::bool_, sym::true_, 9), "(zolt_int)ZOLT_TRUE");
  EXPECT_EQ(get_uitag(sym::list, sym::cons, 0), "UITAG(0)");
  EXPECT_EQ(get_uitag(sym::bool_, circle, 4), "UITAG(4)");
  EXPECT_EQ(get_uitag(mine, circle, 12), "UITAG(12)");
  // Immediates have no byte limit.
  EXPECT_EQ(get_uitag(mine, circle, 300), "UITAG(300)");
}

TEST_F(CInterop, TypeCodesFitTheirByte) {
  const Symbol* mine = intern("big");
  const Symbol* last = intern("a53");
  EXPECT_EQ(get_uotag(mine, last, 53), "UOTAG(53)");  // 40 + 4 * 53 = 252
  // 40 + 4 * 54 = 256, one more than a byte can hold. The error names the alternative, not the
  // datatype.
  EXPECT_EQ(run_report([&] { get_uotag(mine, intern("a54"), 54); }), fatal_text("too many alternatives", "a54"));
  // The runtime's own codes are no alternative numbers.
  EXPECT_EQ(get_uotag(sym::list, sym::cons, 99), "TC_PAIR");
  EXPECT_EQ(get_uotag(sym::symbol, sym::t, 99), "TC_SYMBOL");
}

List<const Symbol*> labels(std::initializer_list<const char*> names) {
  ListBuilder<const Symbol*> b;
  for (const char* n : names) b.push(intern(n));
  return b.finish();
}

SexpList signature(std::initializer_list<const char*> names) {
  ListBuilder<const Sexp*> b;
  for (const char* n : names) b.push(sexp_symbol(intern(n)));
  return b.finish();
}

// A guess needs exactly one record type that has all the named labels; the dots name none. With
// only a, b known, dots alone find it. Once a, c is added, a fits both and gives nothing, while b
// and c still decide.
TEST_F(CInterop, GuessRecordType) {
  Context context;
  EXPECT_FALSE(guess_record_type(context, signature({"a"})));
  EXPECT_FALSE(guess_record_type(context, signature({"..."})));

  const auto ab = labels({"a", "b"}), ac = labels({"a", "c"});
  context.record_types = cons(Pair<List<const Symbol*>, std::int64_t>{ab, 0}, context.record_types);
  EXPECT_EQ(guess_record_type(context, signature({"a"})), Maybe<List<const Symbol*>>(ab));
  EXPECT_EQ(guess_record_type(context, signature({"..."})), Maybe<List<const Symbol*>>(ab));
  EXPECT_FALSE(guess_record_type(context, signature({"z"})));

  context.record_types = cons(Pair<List<const Symbol*>, std::int64_t>{ac, 1}, context.record_types);
  EXPECT_FALSE(guess_record_type(context, signature({"a", "..."})));
  EXPECT_FALSE(guess_record_type(context, signature({"..."})));
  EXPECT_EQ(guess_record_type(context, signature({"a", "b"})), Maybe<List<const Symbol*>>(ab));
  EXPECT_EQ(guess_record_type(context, signature({"b", "..."})), Maybe<List<const Symbol*>>(ab));
  EXPECT_EQ(guess_record_type(context, signature({"c"})), Maybe<List<const Symbol*>>(ac));

  // An element that is not a symbol is fatal, even beside a known label.
  const SexpList odd = cons(sexp_int(1), signature({"a"}));
  EXPECT_EQ(run_report([&] { guess_record_type(context, odd); }),
            fatal_text("", to_printed_string(std::string_view(
                               "Why, sometimes I've believed as many as six impossible things before breakfast."))));
}

}  // namespace
}  // namespace ombrel
