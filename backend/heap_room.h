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

// The runtime's object_words (runtime/zolt.h): the words an object of `size` fields takes on the heap, its
// header and the fields, at least two (an object without fields keeps a word for the collector's
// forwarding address). Keep it the runtime's rule.
constexpr std::int64_t object_words(std::int64_t size) { return size < 1 ? 2 : size + 1; }

// The size each allocating instruction passes to allocate or alloc_no_clear. The emitter writes these
// numbers and the measure below counts their object_words, so that the two cannot disagree: a change to
// what an instruction allocates is made here.
// env: the link to the enclosing environment, then the slots.
inline std::int64_t env_size(const Insn* env) { return env->size + 1; }
// alloc (a record literal, a %vcon with fields): the fields. Of no fields it is an immediate.
inline std::int64_t alloc_size(const Insn* alloc) { return alloc->size; }
// A closure: its code and its environment.
constexpr std::int64_t closure_size() { return 2; }
// The save frame of an invoke: k, lenv, the return label, then each register live after the return.
inline std::int64_t frame_size(const Insn* invoke) {
  return static_cast<std::int64_t>(length(invoke->k->free)) + 3;
}
// %dtcon: the fields. Of no fields it is an immediate.
inline std::int64_t dtcon_size(const Insn* dtcon) { return static_cast<std::int64_t>(length(dtcon->regs)); }

// The words an alloc and a %dtcon take from the heap: 0 of no fields, where the emitter writes an
// immediate in place of the object.
constexpr std::int64_t fields_words(std::int64_t fields) { return fields > 0 ? object_words(fields) : 0; }
inline std::int64_t alloc_words(const Insn* alloc) { return fields_words(alloc_size(alloc)); }
inline std::int64_t dtcon_words(const Insn* dtcon) { return fields_words(dtcon_size(dtcon)); }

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
