// A run with the type representation's start-up done, and small builders for types.
#pragma once
#include <initializer_list>

#include "core/containers.h"
#include "core/run.h"
#include "types/type.h"

namespace ombrel::test {

struct TypeRun {
  Session session;
  Counter tvars{0};
  TypeGlobals types{tvars};
};

inline TypeList types_of(std::initializer_list<const Type*> ts) {
  ListBuilder<const Type*> b;
  for (const Type* t : ts) b.push(t);
  return b.finish();
}

// A predicate named `name` (interned) over the given arguments.
inline const Type* P(std::string_view name, std::initializer_list<const Type*> args = {}) {
  return pred(intern(name), types_of(args));
}

}  // namespace ombrel::test
