// What the emitter's tests need around a hand-built instruction tree: a session, the base types, the
// backend's globals and a context whose functions can be declared as allocating or not.
#pragma once
#include <string_view>

#include "analysis/var_info.h"
#include "backend/backend_globals.h"
#include "core/run.h"
#include "state/context.h"
#include "types/type.h"

namespace ombrel::test {

struct EmitRun {
  // A known function the emitted calls may name.
  void function(std::string_view name, bool allocates) {
    add_var(intern(name), context);
    if (allocates) vars_set_flag_bang(context, intern(name), vflag_allocates);
  }

  Session session;
  Counter tvar_counter{0};
  TypeGlobals types{tvar_counter};
  BackendGlobals backend;
  Context context;
};

}  // namespace ombrel::test
