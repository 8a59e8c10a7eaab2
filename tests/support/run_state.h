// The start-up most tests of the middle passes need: a session, the run's globals (of no command line
// unless one is given) and the base types over the globals' type-variable counter.
#pragma once
#include "core/run.h"
#include "state/globals.h"
#include "types/type.h"

namespace ombrel::test {

struct NodeRun {
  explicit NodeRun(int argc = 0, const char* const* argv = nullptr) : globals(argc, argv) {}
  Session session;
  Globals globals;
  TypeGlobals types{globals.tvar_counter};
};

}  // namespace ombrel::test
