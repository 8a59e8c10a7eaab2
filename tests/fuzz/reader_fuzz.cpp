// Arbitrary bytes as a source file: the reader either reads them or ends with its own fatal report.
// A crash, a sanitizer report or a slow input is a bug.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/entry.h"
#include "core/print.h"
#include "front/reader.h"
#include "tests/fuzz/fuzz_input.h"

using namespace ombrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (fuzz::include_may_escape(text)) return 0;
  fuzz::run_input([&](Console& out) {
    SexpList forms = read_string(out, text);
    out << to_printed_string(forms);
  });
  return 0;
}
