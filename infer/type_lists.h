// The type list of a brace list, for the rules that spell out schemes, arrows and rows. Included by the
// rule files of this folder only.
#pragma once
#include <initializer_list>

#include "core/list.h"
#include "types/type.h"

namespace ombrel {

inline TypeList types_of(std::initializer_list<const Type*> ts) {
  ListBuilder<const Type*> b;
  for (const Type* t : ts) b.push(t);
  return b.finish();
}

}  // namespace ombrel
