#include <gtest/gtest.h>

#include "core/entry.h"
#include "core/fatal.h"
#include "core/print.h"

namespace ombrel {
namespace {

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
  for (int i = 0; i < 101; ++i) s = sexp_attribute(s, intern("x"));
  std::string text = to_printed_string(s);
  EXPECT_NE(text.find("..."), std::string::npos);
  const Sexp* l = sexp_int(1);
  for (int i = 0; i < 200; ++i) l = sexp_list(cons(l, SexpList{nullptr}));
  EXPECT_EQ(to_printed_string(l).find("..."), std::string::npos);
}

TEST(Symbols, StaticThenCreationOrder) {
  Session session;
  EXPECT_EQ(intern("lambda"), sym::lambda);
  EXPECT_EQ(sym::comma->index, 93);
  EXPECT_EQ(find_symbol("fresh"), nullptr);
  EXPECT_EQ(intern("fresh")->index, 94);
  EXPECT_EQ(intern(std::string("fresh")), intern("fresh"));
  EXPECT_EQ(intern("other")->index, 95);
}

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
  };
  for (const auto& c : cases) {
    Session session;
    Console console;
    console.capture();
    std::string ticks;
    int status = run_to_end(console, [&](Console&) { c.fail(); }, &ticks);
    EXPECT_EQ(console.captured(), c.out);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(ticks.rfind("{total ticks: ", 0), 0u);
    EXPECT_NE(ticks.find(" gc ticks: 0}\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace ombrel
