// Lexical addressing and sequences.
#include <algorithm>
#include <utility>
#include <vector>

#include "core/arena.h"
#include "core/fatal.h"
#include "core/run.h"
#include "core/list.h"
#include "cps/cps.h"
#include "nodes/node.h"

namespace ombrel {

const Lenv* extend_lenv(List<const Symbol*> formals, const Lenv* env) { return formals ? lenv_rib(formals, env) : env; }

Maybe<std::int64_t> search_rib(const Symbol* name, std::int64_t i, List<const Symbol*> names) {
  for (; names; names = names->tail, ++i)
    if (names->head == name) return i;
  return {};
}

namespace {

// Ribs up to this many names are scanned.
constexpr std::int64_t kScannedRib = 16;

using RibEntry = std::pair<std::int64_t, std::int64_t>;

void index_rib(const Lenv* rib) {
  std::vector<RibEntry> entries;
  std::int64_t p = 0;
  for (const Symbol* s : each(rib->names)) entries.emplace_back(s->index, p++);
  if (p <= kScannedRib) {
    rib->index_size = 0;
    return;
  }
  // By symbol, then by position, so that the first position of a name comes first.
  std::sort(entries.begin(), entries.end());
  auto* table = static_cast<RibEntry*>(arena().allocate(sizeof(RibEntry) * entries.size(), alignof(RibEntry)));
  std::copy(entries.begin(), entries.end(), table);
  rib->index = table;
  rib->index_size = static_cast<std::int64_t>(entries.size());
}

// search_rib(name, 0, names), through the rib's table when it has one.
Maybe<std::int64_t> rib_position(const Symbol* name, const Lenv* rib) {
  if (rib->index_size < 0) index_rib(rib);
  if (rib->index_size == 0) return search_rib(name, 0, rib->names);
  const RibEntry* end = rib->index + rib->index_size;
  const RibEntry* at = std::lower_bound(rib->index, end, RibEntry{name->index, -1});
  if (at != end && at->first == name->index) return at->second;
  return {};
}

}  // namespace

Address lexical_address(const Symbol* name, std::int64_t depth, const Lenv* env) {
  for (;; env = env->next) {
    switch (env->kind) {
      case LenvKind::Rib:
        if (Maybe<std::int64_t> i = rib_position(name, env)) {
          // Only the rib right over the empty environment is the top-level tuple.
          if (env->next == lenv_empty()) return {AddressKind::Top, 0, *i, -1};
          return {AddressKind::Local, depth, *i, -1};
        }
        ++depth;
        break;
      case LenvKind::Reg:
        if (env->name == name) return {AddressKind::Reg, 0, 0, env->reg};
        break;
      case LenvKind::Fat:
        break;
      case LenvKind::Empty:
        error1("unbound variable", name);
    }
  }
}

// Built from the last expression to the first, in a loop: long sequences take no stack.
const Insn* c_sequence(Cps& cps, bool tail, NodeList nodes, const Lenv* env, const Cont* k) {
  if (!nodes) error("empty sequence?");
  const std::vector<Node*> v = to_vector(nodes);
  if (v.size() == 1) return compile(cps, tail, v.back(), env, k);
  const RegList free = k_free(k);
  const Insn* rest = compile(cps, tail, v.back(), env, k);
  for (auto it = v.rbegin() + 1; it != v.rend(); ++it) rest = compile(cps, false, *it, env, cont_k(-1, free, rest));
  return rest;
}

}  // namespace ombrel
