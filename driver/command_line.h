// The command line: the usage check and the scan of the four flags.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "state/context.h"

namespace ombrel {

// Ends the run with the usage report unless a word follows the program name.
void usage_check(std::int64_t count);

// One pass over the whole argument vector, program name and source path included: "-O", "-f" and the
// word after it, "-v" and "-c" set their options; every other word is ignored.
void scan_options(const std::vector<std::string_view>& args, Options& options);

}  // namespace ombrel
