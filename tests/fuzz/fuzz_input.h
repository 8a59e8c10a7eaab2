// What both fuzz targets do with an input: skip one whose include forms could leave the working
// directory, and run the rest to the end in a session of their own on a large stack, the transcript
// captured and dropped.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/console.h"
#include "core/entry.h"
#include "core/run.h"

namespace ombrel::fuzz {

// Include forms may name any path. Relative names without a slash stay inside the fuzzer's working
// directory (a copy of the corpus); anything else could reach a device that never ends.
inline bool include_may_escape(std::string_view text) {
  return text.find("include") != std::string_view::npos &&
         (text.find('/') != std::string_view::npos || text.find('\\') != std::string_view::npos);
}

inline void run_input(const std::function<void(Console&)>& body) {
  on_big_stack(
      [&] {
        Session session;
        Console console;
        console.capture();
        std::string ticks;
        return run_to_end(console, body, &ticks);
      },
      std::size_t(512) << 20);
}

}  // namespace ombrel::fuzz
