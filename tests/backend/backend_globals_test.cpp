/*
 * Checks the state a run keeps for the back end: the label counter, the list of C integer types
 * and the printable-character test.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "backend/backend_globals.h"
#include "core/run.h"
#include "core/sexp.h"

namespace ombrel {
namespace {

TEST(BackendGlobals, LabelsRunOnThroughARunAndStartAfreshInTheNext) {
  for (int run = 0; run < 2; ++run) {
    Session session;
    BackendGlobals b;
    // Constructing the object inside a session makes it the one backend_globals() returns.
    EXPECT_EQ(&backend_globals(), &b);
    EXPECT_TRUE(b.first_environment);
    std::vector<std::string_view> labels;
    // Eleven labels reach two digits, and their views are read only after the last call, so later
    // labels must not overwrite earlier text.
    for (int i = 0; i < 11; ++i) labels.push_back(b.new_label());
    EXPECT_EQ(labels[0], "L0");
    EXPECT_EQ(labels[1], "L1");
    EXPECT_EQ(labels[10], "L10");
  }
}

TEST(BackendGlobals, CIntegerNamesAndPrintableClass) {
  Session session;
  BackendGlobals b;
  EXPECT_EQ(to_printed_string(b.c_integer_type_names),
            "(uint8_t uint16_t uint32_t uint64_t int8_t int16_t int32_t int64_t)");
  EXPECT_EQ(b.c_integer_type_names->head, sym::uint8_t_);
  for (int c = 0; c < 256; ++c) EXPECT_EQ(b.printable_p(c), c >= 32 && c <= 126) << c;
  EXPECT_FALSE(b.printable_p(kEofChar));
}

}  // namespace
}  // namespace ombrel
