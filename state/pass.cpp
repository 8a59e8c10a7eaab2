/*
 * Reports a stage through error1, which must not return here.
 */
#include "state/pass.h"

#include "core/fatal.h"

namespace ombrel {

void missing_pass(std::string_view name) { error1("pass not built yet:", name); }

}  // namespace ombrel
