// Short builders of the lists tests hand to the passes: registers, interned names, instruction streams.
#pragma once
#include <initializer_list>
#include <string_view>

#include "core/list.h"
#include "core/run.h"
#include "cps/insn.h"

namespace ombrel::test {

inline RegList regs(std::initializer_list<std::int64_t> rs) {
  ListBuilder<std::int64_t> b;
  for (std::int64_t r : rs) b.push(r);
  return b.finish();
}

// Of string literals or string views alike.
template <class Name>
List<const Symbol*> names(std::initializer_list<Name> ns) {
  ListBuilder<const Symbol*> b;
  for (std::string_view n : ns) b.push(intern(n));
  return b.finish();
}

inline InsnList streams(std::initializer_list<const Insn*> xs) {
  ListBuilder<const Insn*> b;
  for (const Insn* x : xs) b.push(x);
  return b.finish();
}

}  // namespace ombrel::test
