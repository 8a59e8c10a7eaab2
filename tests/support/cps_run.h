// A CPS conversion over trees made from core forms, as the first binding around a program leaves it:
// `top` and the top-level functions f and g have their variable records, f and g make the top rib.
#pragma once
#include "analysis/var_info.h"
#include "core/console.h"
#include "cps/cps.h"
#include "state/context.h"
#include "tests/support/lists.h"
#include "tests/support/run_state.h"

namespace ombrel::test {

struct CpsBase : NodeRun {
  Context context;
  Console console;
  Cps cps{console, context};
  const Lenv* top = lenv_rib(names({"f", "g"}), lenv_empty());

  CpsBase() {
    console.capture();
    add_var(sym::top, context);
    for (const char* n : {"f", "g"}) add_var(intern(n), context);
  }
};

}  // namespace ombrel::test
