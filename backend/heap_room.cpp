#include "backend/heap_room.h"

#include <algorithm>
#include <vector>

#include "core/depth_guard.h"
#include "core/symbol.h"

namespace ombrel {

namespace {

// The fail jumps in reach: for each fatbar label, the words from its second arm to the end of the stretch.
struct FailWords {
  std::int64_t label;
  std::int64_t words;
};

class Measure {
 public:
  explicit Measure(ReturnNeeds& after_return) : after_return_(after_return) {}

  // The words from stream's start to the end of its stretch; after_jmp is what follows a jmp out of it.
  std::int64_t stream(const Insn* insn, std::int64_t after_jmp) {
    DepthGuard guard;
    std::vector<const Insn*> line;
    for (; insn; insn = insn->k->insn) {
      line.push_back(insn);
      // A stream ends with an instruction of no continuation (or a malformed one: the emitter reports it).
      if (!insn->k || insn->k->kind == ContKind::Nil) break;
    }
    std::int64_t rest = 0;
    for (auto it = line.rbegin(); it != line.rend(); ++it) rest = step(*it, rest, after_jmp);
    return rest;
  }

 private:
  // The words from insn's start, given the words from its continuation's start.
  std::int64_t step(const Insn* insn, std::int64_t rest, std::int64_t after_jmp) {
    const std::int64_t target = insn->k ? insn->k->target : -1;
    switch (insn->kind) {
      // A return checks the heap, a tail call enters at a check or at code that allocates nothing.
      case InsnKind::Ret:
      case InsnKind::Tail:
      case InsnKind::Trcall: return 0;
      case InsnKind::Jmp: return after_jmp;
      case InsnKind::Fail:
        for (auto it = fails_.rbegin(); it != fails_.rend(); ++it)
          if (it->label == insn->label) return it->words;
        return 0;
      case InsnKind::Test:
      case InsnKind::Testcexp: return std::max(stream(insn->then, rest), stream(insn->else_, rest));
      case InsnKind::Nvcase:
      case InsnKind::Pvcase: {
        std::int64_t most = insn->else_body ? stream(*insn->else_body, rest) : 0;
        for (const Insn* body : each(insn->bodies)) most = std::max(most, stream(body, rest));
        return most;
      }
      case InsnKind::Fatbar: {
        fails_.push_back({insn->label, stream(insn->alt1, rest)});
        const std::int64_t words = stream(insn->alt0, rest);
        fails_.pop_back();
        return words;
      }
      case InsnKind::Invoke: {
        std::int64_t& need = after_return_[insn];
        need = std::max(need, rest);
        return object_words(frame_size(insn));
      }
      // The closure; the body is a stretch of its own.
      case InsnKind::Close: return rest + (target >= 0 ? object_words(closure_size()) : 0);
      case InsnKind::Env: return rest + (target >= 0 ? object_words(env_size(insn)) : 0);
      case InsnKind::Alloc: return rest + (target >= 0 ? alloc_words(insn) : 0);
      case InsnKind::Primop:
        if (insn->name == sym::dtcon && target >= 0) return rest + dtcon_words(insn);
        return rest;
      default: return rest;
    }
  }

  ReturnNeeds& after_return_;
  std::vector<FailWords> fails_;
};

}  // namespace

std::int64_t stretch_words(const Insn* stream, ReturnNeeds& after_return) {
  return Measure(after_return).stream(stream, 0);
}

}  // namespace ombrel
