// The start-up most tests of the middle passes need: a session, the run's globals (no command line) and
// the base types over the globals' type-variable counter.
#pragma once
#include "core/run.h"
#include "state/globals.h"
#include "types/type.h"

namespace ombrel::test {

struct NodeRun {
  Session session;
  Globals globals{0, nullptr};
  TypeGlobals types{globals.tvar_counter};
};

}  // namespace ombrel::test
