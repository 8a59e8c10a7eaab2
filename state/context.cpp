#include "state/context.h"

namespace ombrel {

std::int64_t RegisterAllocator::allocate(List<std::int64_t> live) {
  std::int64_t i = 0;
  while (member_p(i, live, [](std::int64_t a, std::int64_t b) { return a == b; })) ++i;
  if (i > max_) max_ = i;
  return i;
}

}  // namespace ombrel
