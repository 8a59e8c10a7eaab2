#include "driver/command_line.h"

#include "core/fatal.h"

namespace ombrel {

void usage_check(std::int64_t count) {
  if (count < 2) error("Usage: compile <ombrel-src-file>");
}

void scan_options(const std::vector<std::string_view>& args, Options& options) {
  const std::size_t n = args.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view w = args[i];
    if (w == "-O") {
      options.optimise = true;
    } else if (w == "-f") {
      // A "-f" with no word after it has nothing to take and is ignored.
      if (i + 1 < n) options.extra_c_flags = args[++i];
    } else if (w == "-v") {
      options.verbose = true;
    } else if (w == "-c") {
      options.no_compile = true;
    }
  }
}

}  // namespace ombrel
