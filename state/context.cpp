#include "state/context.h"

#include <vector>

namespace ombrel {

std::int64_t RegisterAllocator::allocate(List<std::int64_t> live) {
  // The answer is at most the list's length, so only the numbers below it need marking: one pass to
  // count, one to mark, one to find the first gap, instead of a scan of the list per candidate.
  std::size_t n = 0;
  for (List<std::int64_t> l = live; l; l = l->tail) ++n;
  if (taken_.size() < n + 1) taken_.resize(n + 1, false);
  for (List<std::int64_t> l = live; l; l = l->tail)
    if (l->head >= 0 && static_cast<std::uint64_t>(l->head) <= n) taken_[static_cast<std::size_t>(l->head)] = true;
  std::int64_t i = 0;
  while (taken_[static_cast<std::size_t>(i)]) ++i;
  for (List<std::int64_t> l = live; l; l = l->tail)
    if (l->head >= 0 && static_cast<std::uint64_t>(l->head) <= n) taken_[static_cast<std::size_t>(l->head)] = false;
  if (i > max_) max_ = i;
  return i;
}

}  // namespace ombrel
