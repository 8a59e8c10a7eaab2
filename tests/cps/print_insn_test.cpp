// The instruction listing: the line layout and target column of every kind, the printed forms of the
// operands, and where nested streams stand against their owner's continuation.
#include <gtest/gtest.h>

#include <vector>

#include "core/run.h"
#include "cps/print_insn.h"
#include "nodes/node.h"
#include "tests/support/lists.h"
#include "types/type.h"

namespace ombrel {
namespace {

using test::names;
using test::regs;
using test::streams;

// Runs print_insn on a capturing console of its own and returns the text. The listing puts its
// newline before each line and none after the last, which is why the expected texts start with
// "\n".
std::string listing(const Insn* insn, int depth = 0) {
  Console c;
  c.capture();
  print_insn(c, insn, depth);
  return c.captured();
}

// Into target, then a return of `ret`.
const Cont* into(std::int64_t target, std::int64_t ret = 0) { return cont_k(target, nullptr, insn_ret(ret)); }

const Type* int_t() { return pred(sym::int_); }
// The result type comes first and the arguments follow: {bool, int, int} prints as "(int,
// int)->bool", and {int, int}, with a single argument, as "int->int" without parentheses.
const Type* arrow(std::initializer_list<const Type*> result_first) {
  ListBuilder<const Type*> b;
  for (const Type* t : result_first) b.push(t);
  return pred(sym::arrow, b.finish());
}

// One instruction with the line it must produce; what names the row in the trace of a failed
// check.
struct LineCase {
  const char* what;
  const Insn* insn;
  std::string line;  // without its newline; "\n- ret 0" follows for a continuation
};

TEST(PrintInsn, OneLinePerKind) {
  Session session;
  const Symbol* f = intern("f");
  // A Maybe that holds the symbol prints as "{u0 f}", while the empty one in the "unknown" rows
  // prints as "<u1>".
  const Maybe<const Symbol*> known(f);
  const Cont* dead = cont_k(-1, nullptr, insn_ret(0));
  // Longer than the listing shows of a template: the row expects the first 52 characters followed
  // by "...".
  const std::string long_template(60, 'a');
  // The first column is the target register, or "-" when the target is -1 or the instruction has
  // no continuation. Only that column turns -1 into a dash; as an operand it stays a number, as in
  // "move 1 -1". The blank after the last operand is part of the format, though jmp and ret end
  // without one. Inside a template a quote gets a backslash and byte 1 prints as "\0x01".
  const LineCase cases[] = {
      {"lit", insn_lit(literal_int(42), into(3)), "3 lit 42 "},
      {"lit dead", insn_lit(literal_undefined(), dead), "- lit #u "},
      {"lit negative", insn_lit(literal_int(-7), into(0)), "0 lit -7 "},
      {"lit bool", insn_lit(literal_bool(true), into(0)), "0 lit (bool:true) "},
      {"lit char", insn_lit(literal_char('a'), into(0)), "0 lit #\\a "},
      {"litcon", insn_litcon(5, sym::string, into(2)), "2 litcon 5 string "},
      {"cexp", insn_cexp(arrow({int_t(), int_t()}), int_t(), "%0+1", regs({4}), into(1)),
       "1 cexp int->int int \"%0+1\" (4) "},
      {"cexp long template", insn_cexp(int_t(), int_t(), long_template, nullptr, into(1)),
       "1 cexp int int \"" + long_template.substr(0, 52) + "...\" () "},
      {"cexp quote", insn_cexp(int_t(), int_t(), "a\"b\x01", nullptr, into(1)),
       "1 cexp int int \"a\\\"b\\0x01\" () "},
      {"jmp", insn_jmp(2, 1), "- jmp 1"},
      {"jmp dead", insn_jmp(2, -1), "- jmp -1"},
      {"ret", insn_ret(0), "- ret 0"},
      {"ref", insn_ref(-1, 7, into(5)), "5 ref -1 7 "},
      {"set", insn_set(2, 3, 4, into(0)), "0 set 2 3 4 "},
      {"stor", insn_stor(1, 2, 3, 4, dead), "- stor 1 2 3 4 "},
      {"trcall", insn_trcall(-1, f, regs({0, 1})), "- trcall -1 f (0 1) "},
      {"trcall no args", insn_trcall(1, f, nullptr), "- trcall 1 f () "},
      {"tail", insn_tail(known, 2, 3), "- tail {u0 f} 2 3 "},
      {"tail unknown", insn_tail({}, 2, -1), "- tail <u1> 2 -1 "},
      {"invoke", insn_invoke(known, 2, 1, into(0)), "0 invoke {u0 f} 2 1 "},
      {"invoke unknown", insn_invoke({}, 2, -1, into(0)), "0 invoke <u1> 2 -1 "},
      {"env", insn_env(2, into(1)), "1 env 2 "},
      {"alloc user", insn_alloc(alloc_tag_user(3), 2, into(1)), "1 alloc {u1 3} 2 "},
      {"alloc raw", insn_alloc(alloc_tag_raw(20), 4, into(1)), "1 alloc {u0 20} 4 "},
      {"push", insn_push(1, dead), "- push 1 "},
      {"pop", insn_pop(0, into(0)), "0 pop 0 "},
      {"primop",
       insn_primop(sym::record_get,
                   sexp_list(list_from(std::vector<const Sexp*>{
                       sexp_symbol(intern("y")),
                       sexp_list(list_from(std::vector<const Sexp*>{sexp_symbol(intern("x")), sexp_symbol(intern("y"))}))})),
                   int_t(), regs({1}), into(2)),
       "2 primop %record-get (y (x y)) int (1) "},
      {"primop empty params", insn_primop(sym::dtcon, sexp_list(nullptr), int_t(), nullptr, into(2)),
       "2 primop %dtcon () int () "},
      {"move", insn_move(1, -1, into(2)), "2 move 1 -1 "},
      {"fail", insn_fail(3, 1), "- fail 3 1 "},
      // Target register 0 is a register, not a dead value.
      {"target 0", insn_move(1, 2, into(0)), "0 move 1 2 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // These five kinds end a stream, so nothing follows their line. Every other row continues
    // through into or dead, both of which lead to a return of register 0, hence the shared "- ret
    // 0" tail.
    const bool ends = c.insn->is(InsnKind::Ret) || c.insn->is(InsnKind::Jmp) || c.insn->is(InsnKind::Tail) ||
                      c.insn->is(InsnKind::Trcall) || c.insn->is(InsnKind::Fail);
    EXPECT_EQ(listing(c.insn), "\n" + c.line + (ends ? "" : "\n- ret 0"));
  }
}

// Each nesting level adds two blanks and carries no title, so position alone tells the branches
// apart. In "test in a then branch" the inner test's own continuation "- ret 0" stands at its
// depth, before the outer else branch "- ret 4"; the outer continuation "- ret 1" comes last, back
// at depth 0.
TEST(PrintInsn, NestedStreamsStandOneDeeperBeforeTheContinuation) {
  Session session;
  const Symbol* f = intern("f");
  // The depth is the level at which the listing starts: 3 puts six blanks before "- ret 4". In the
  // case rows the bodies follow in the order of their names, with the else body, if there is one,
  // after them; a case with no names prints "()" and still lists its else body.
  struct Case {
    const char* what;
    const Insn* insn;
    int depth;
    std::string text;
  } cases[] = {
      {"root", insn_lit(literal_int(0), into(0)), 0, "\n0 lit 0 \n- ret 0"},
      {"depth 3", insn_ret(4), 3, "\n      - ret 4"},
      {"test",
       insn_test(0, insn_lit(literal_int(1), cont_k(2, nullptr, insn_jmp(2, 1))),
                 insn_lit(literal_int(2), cont_k(2, nullptr, insn_jmp(2, 1))), into(1, 1)),
       0, "\n1 test 0\n  2 lit 1 \n  - jmp 1\n  2 lit 2 \n  - jmp 1\n- ret 1"},
      {"test in a then branch",
       insn_test(0, insn_test(1, insn_ret(2), insn_ret(3), into(-1)), insn_ret(4), into(1, 1)), 0,
       "\n1 test 0\n  - test 1\n    - ret 2\n    - ret 3\n  - ret 0\n  - ret 4\n- ret 1"},
      {"close", insn_close(f, insn_lit(literal_int(1), cont_k(1, nullptr, insn_ret(1))), into(0)), 0,
       "\n0 close f\n  1 lit 1 \n  - ret 1\n- ret 0"},
      {"testcexp",
       insn_testcexp(regs({0, 1}), arrow({pred(sym::bool_), int_t(), int_t()}), "%0<%1", insn_ret(1), insn_ret(2),
                     into(3)),
       0, "\n3 testcexp (0 1) (int, int)->bool \"%0<%1\" \n  - ret 1\n  - ret 2\n- ret 0"},
      {"nvcase",
       insn_nvcase(1, sym::list, names({"nil", "cons"}),
                   streams({insn_lit(literal_int(0), cont_k(2, nullptr, insn_jmp(2, 0))),
                            insn_lit(literal_int(1), cont_k(2, nullptr, insn_jmp(2, 0)))}),
                   {}, into(0)),
       0, "\n0 nvcase 1 list (nil cons) \n  2 lit 0 \n  - jmp 0\n  2 lit 1 \n  - jmp 0\n- ret 0"},
      {"nvcase with else",
       insn_nvcase(1, sym::list, names({"nil"}), streams({insn_jmp(2, 0)}), Maybe<const Insn*>(insn_ret(9)),
                   into(0)),
       0, "\n0 nvcase 1 list (nil) \n  - jmp 0\n  - ret 9\n- ret 0"},
      {"nvcase only an else", insn_nvcase(1, sym::list, nullptr, nullptr, Maybe<const Insn*>(insn_ret(9)), into(0)),
       0, "\n0 nvcase 1 list () \n  - ret 9\n- ret 0"},
      {"pvcase",
       insn_pvcase(1, names({"red", "green"}), regs({0, 1}), streams({insn_jmp(2, 0), insn_jmp(3, 0)}),
                   Maybe<const Insn*>(insn_ret(9)), into(0)),
       0, "\n0 pvcase 1 (red green) (0 1) \n  - jmp 0\n  - jmp 0\n  - ret 9\n- ret 0"},
      {"fatbar",
       insn_fatbar(1, insn_fail(1, 0), insn_lit(literal_int(7), cont_k(0, nullptr, insn_jmp(0, 0))), into(0)), 0,
       "\n0 fatbar 1 \n  - fail 1 0 \n  0 lit 7 \n  - jmp 0\n- ret 0"},
      {"fatbar in an nvcase",
       insn_nvcase(1, sym::list, names({"nil"}),
                   streams({insn_fatbar(2, insn_fail(2, 0), insn_jmp(3, 0), cont_k(3, nullptr, insn_jmp(3, 0)))}),
                   {}, into(0)),
       0, "\n0 nvcase 1 list (nil) \n  3 fatbar 2 \n    - fail 2 0 \n    - jmp 0\n  - jmp 0\n- ret 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(listing(c.insn, c.depth), c.text);
  }
}

// A long stream is a loop: a million instructions list without deepening the stack.
TEST(PrintInsn, LongStream) {
  Session session;
  const Insn* x = insn_ret(0);
  // The stream is built from its end: each step wraps the instructions made so far in a
  // continuation with a dead target, so the return made first is listed last.
  for (int i = 0; i < 1000000; ++i) x = insn_move(1, -1, cont_k(-1, nullptr, x));
  const std::string text = listing(x);
  // Comparing sizes avoids building a second text of this length. Each move line takes 13
  // characters with its newline and the return 8, which makes 13000008.
  EXPECT_EQ(text.size(), 1000000 * std::string("\n- move 1 -1 ").size() + std::string("\n- ret 0").size());
  // 21 is 13 + 8: exactly the last move and the return.
  EXPECT_EQ(text.substr(text.size() - 21), "\n- move 1 -1 \n- ret 0");
}

}  // namespace
}  // namespace ombrel
