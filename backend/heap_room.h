// Words allocated between two heap checks. A check (a function's entry, the point after a return) leaves
// the runtime's head room above `limit`, and allocate tests no limit; a stretch that can allocate more
// than the head room must make room itself before it starts.
#pragma once
#include <cstdint>
#include <unordered_map>

#include "cps/insn.h"

namespace ombrel {

// The runtime's head_room (runtime/zolt.h), in words.
inline constexpr std::int64_t kHeadRoom = 1024;

// For each invoke: the most words the stretch after its return label allocates. Looked up by instruction,
// never walked in order.
using ReturnNeeds = std::unordered_map<const Insn*, std::int64_t>;

// The most words any path from the start of stream allocates up to the next check: the objects the
// emitter writes with a size known here (environments, objects, closures, call frames, constructors
// with fields). A test or a case takes its largest arm, a fail goes on with its fatbar's second arm, a
// nested function body is left out (it is a stretch of its own). The needs after the return labels met
// on the way go into after_return (the largest, for an instruction reached twice).
std::int64_t stretch_words(const Insn* stream, ReturnNeeds& after_return);

}  // namespace ombrel
