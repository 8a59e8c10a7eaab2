// The words a stretch between two heap checks allocates, and where the emitter makes room for a stretch
// that passes the head room: at the function entry, and at a return label once the value is in its
// register.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/emit.h"
#include "backend/heap_room.h"
#include "core/run.h"
#include "tests/backend/emit_recorder.h"
#include "tests/backend/insn_build.h"
#include "tests/support/emit_run.h"

namespace ombrel {
namespace {

using namespace testing;

const Insn* ret0() { return insn_ret(0); }
// An object of n fields into register t, then next.
const Insn* object(std::int64_t n, std::int64_t t, const Insn* next) {
  return insn_alloc(alloc_tag_user(0), n, K(t, next));
}
const Insn* jmp0() { return insn_jmp(0, 1); }
const Maybe<const Symbol*> unknown{};

class HeapRoom : public ::testing::Test, protected test::EmitRun {
 protected:
  std::int64_t words(const Insn* stream) {
    ReturnNeeds after;
    return stretch_words(stream, after);
  }
};

TEST_F(HeapRoom, EachObjectTheEmitterWrites) {
  const Symbol* dtcon = intern("%dtcon");
  struct Case {
    const char* what;
    const Insn* insn;
    std::int64_t words;
  } cases[] = {
      {"object of 3 fields", object(3, 1, ret0()), 4},
      {"object of no fields: an immediate", object(0, 1, ret0()), 0},
      {"object nobody reads", object(5, -1, ret0()), 0},
      {"environment of 2 slots", insn_env(2, K(1, ret0())), 4},
      {"environment nobody reads", insn_env(2, K(-1, ret0())), 0},
      {"closure, its body apart", insn_close(intern("f_1"), object(900, 0, ret0()), K(1, ret0())), 3},
      {"closure nobody reads", insn_close(intern("f_1"), ret0(), K(-1, ret0())), 0},
      {"constructor of 2 fields", insn_primop(dtcon, nullptr, nullptr, regs({1, 2}), K(3, ret0())), 3},
      {"constructor without fields", insn_primop(dtcon, nullptr, nullptr, nullptr, K(3, ret0())), 0},
      {"constructor nobody reads", insn_primop(dtcon, nullptr, nullptr, regs({1}), K(-1, ret0())), 0},
      {"frame of 2 registers; the return checks", insn_invoke(unknown, 0, 1, K(2, object(50, 3, ret0()), {4, 5})),
       6},
      {"tail call", object(2, 1, insn_tail(unknown, 0, 1)), 3},
      {"self tail call: before the check", object(2, 1, insn_trcall(0, intern("f_1"), nullptr)), 3},
      {"a sequence adds", object(1, 1, object(2, 2, insn_env(1, K(3, ret0())))), 2 + 3 + 3},
  };
  for (const Case& c : cases) EXPECT_EQ(words(c.insn), c.words) << c.what;
}

TEST_F(HeapRoom, BranchesTakeTheirLargestArmThenTheirContinuation) {
  const Insn* after = object(10, 2, ret0());
  // The arms join through a jmp; the continuation's 11 words follow each.
  const Insn* test = insn_test(0, object(100, 1, jmp0()), object(300, 1, jmp0()), K(1, after));
  EXPECT_EQ(words(test), 301 + 11);
  // An arm that returns ends its stretch there.
  const Insn* returns = insn_test(0, object(100, 1, jmp0()), object(300, 1, ret0()), K(1, after));
  EXPECT_EQ(words(returns), std::max<std::int64_t>(101 + 11, 301));
  // The largest arm anywhere in the list, and the else arm.
  const Insn* cases = insn_nvcase(0, intern("t"), nullptr,
                                  test::streams({object(1, 1, jmp0()), object(700, 1, jmp0()),
                                                              object(5, 1, jmp0())}),
                                  Maybe<const Insn*>{object(40, 1, jmp0())}, K(1, after));
  EXPECT_EQ(words(cases), 701 + 11);
  const Insn* with_else = insn_pvcase(0, nullptr, nullptr, test::streams({object(1, 1, jmp0())}),
                                      Maybe<const Insn*>{object(40, 1, jmp0())}, K(1, after));
  EXPECT_EQ(words(with_else), 41 + 11);
}

TEST_F(HeapRoom, AFailGoesOnWithItsFatbarsSecondArm) {
  const Insn* after = object(10, 2, ret0());
  // Arm 1 builds 600 words, then fails; arm 2 builds 500 more; then the fatbar's continuation.
  const Insn* arm1 = object(599, 1, insn_test(1, insn_fail(0, 1), object(3, 1, jmp0()), K(1, jmp0())));
  const Insn* fatbar = insn_fatbar(0, arm1, object(499, 1, jmp0()), K(1, after));
  EXPECT_EQ(words(fatbar), 600 + 500 + 11);
  // A fail to the outer fatbar, from inside the inner one's second arm, goes on with the outer second arm.
  const Insn* inner = insn_fatbar(1, insn_fail(1, 0), object(199, 1, insn_fail(0, 0)), K(1, jmp0()));
  const Insn* outer = insn_fatbar(0, object(99, 1, inner), object(299, 1, jmp0()), K(1, after));
  EXPECT_EQ(words(outer), 100 + 200 + 300 + 11);
}

TEST_F(HeapRoom, TheNeedAfterEachReturnIsKept) {
  const Insn* second = insn_invoke(unknown, 0, -1, K(1, object(2000, 2, ret0())));
  const Insn* first = insn_invoke(unknown, 0, -1, K(1, object(20, 2, second), {3}));
  ReturnNeeds after;
  EXPECT_EQ(stretch_words(first, after), 5);
  EXPECT_EQ(after.at(first), 21 + 4);
  EXPECT_EQ(after.at(second), 2001);
  // A nested function body is measured on its own.
  ReturnNeeds outer;
  stretch_words(insn_close(intern("f_1"), first, K(1, ret0())), outer);
  EXPECT_TRUE(outer.empty());
}

TEST_F(HeapRoom, AStretchPastTheHeadRoomReservesAtTheEntry) {
  function("f_1", true);
  // 1,024 words still fit above limit: the check stays as it was.
  const std::string fits = emitted(context, insn_close(intern("f_1"), object(1023, 0, ret0()), K(1, ret0()))).lines;
  EXPECT_NE(fits.find("FUN_f_1:\n  check_heap (0);\n  r0 = allocate (UOTAG(0), 1023);\n"), std::string::npos)
      << fits;
  const std::string passes =
      emitted(context, insn_close(intern("f_1"), object(1024, 0, ret0()), K(1, ret0()))).lines;
  EXPECT_NE(passes.find("FUN_f_1:\n  ensure_heap (0, 1024);\n  r0 = allocate (UOTAG(0), 1024);\n"),
            std::string::npos)
      << passes;
  // A function that allocates nothing still checks nothing.
  function("g_2", false);
  const std::string none = emitted(context, insn_close(intern("g_2"), ret0(), K(1, ret0()))).lines;
  EXPECT_EQ(none.find("heap"), std::string::npos) << none;
}

TEST_F(HeapRoom, AReturnLabelReservesWithItsValueAndClearsTheRegistersBetween) {
  // Registers 0 and 3 come back from the frame, the value goes to 5: 1, 2 and 4 may hold stale words.
  const Insn* call = insn_invoke(unknown, 6, 7, K(5, object(1100, 6, ret0()), {3, 0}));
  EXPECT_EQ(emitted(context, call).lines,
            "t = allocate (TC_SAVE, 5);\n"
            "t[1] = k; t[2] = lenv; t[3] = &&L0; t[4] = r0; t[5] = r3; k = t;\n"
            "r7[1] = r6[2]; lenv = r7; goto *r6[1];\n"
            "L0:\n"
            "r0 = k[4]; r3 = k[5]; lenv = k[2]; k = k[1];\n"
            "r5 = result;\n"
            "r1 = (object *) TC_NIL; r2 = (object *) TC_NIL; r4 = (object *) TC_NIL;\n"
            "ensure_heap (6, 1100);\n"
            "r6 = allocate (UOTAG(0), 1100);\n"
            "ZOLT_RETURN(0);\n");
  // The value unread: the frame's registers alone, none between them.
  const Insn* unread = insn_invoke(unknown, 6, 7, K(-1, object(1100, 6, ret0()), {1, 0}));
  const std::string lines = emitted(context, unread).lines;
  EXPECT_NE(lines.find("r0 = k[4]; r1 = k[5]; lenv = k[2]; k = k[1];\nensure_heap (2, 1100);\n"), std::string::npos)
      << lines;
  // A stretch that fits writes the return label as it was.
  const Insn* small = insn_invoke(unknown, 6, 7, K(5, object(1000, 6, ret0()), {3, 0}));
  EXPECT_EQ(emitted(context, small).lines.find("heap"), std::string::npos);
}

}  // namespace
}  // namespace ombrel
