// Arbitrary bytes as a source file: the reader either reads them or ends with its own fatal report.
// A crash, a sanitizer report or a slow input is a bug.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/entry.h"
#include "core/print.h"
#include "front/reader.h"

using namespace ombrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Include forms may name any path. Relative names without a slash stay inside the fuzzer's working
  // directory (a copy of the corpus); anything else could reach a device that never ends, so skip it.
  if (text.find("include") != std::string_view::npos &&
      (text.find('/') != std::string_view::npos || text.find('\\') != std::string_view::npos))
    return 0;
  on_big_stack(
      [&] {
        Session session;
        Console console;
        console.capture();
        std::string ticks;
        return run_to_end(
            console,
            [&](Console& out) {
              SexpList forms = read_string(out, text);
              out << to_printed_string(forms);
            },
            &ticks);
      },
      std::size_t(512) << 20);
  return 0;
}
