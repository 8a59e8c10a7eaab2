// What every pass may call to say that the next stage does not exist yet.
#pragma once
#include <string_view>

namespace ombrel {

// Ends the run with "pass not built yet:" and the pass's name.
[[noreturn]] void missing_pass(std::string_view name);

}  // namespace ombrel
