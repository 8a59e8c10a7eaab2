#include "types/resolve.h"

#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/depth_guard.h"
#include "types/flat_table.h"

namespace ombrel {

namespace {

// A predicate by its name and the objects of its arguments.
using ShapeKey = std::vector<const void*>;
struct ShapeHash {
  using is_transparent = void;
  std::size_t operator()(std::span<const void* const> k) const {
    std::size_t h = k.size();
    for (const void* p : k) h = h * 0x9e3779b97f4a7c15u ^ std::hash<const void*>{}(p);
    return h;
  }
};
struct ShapeEq {
  using is_transparent = void;
  bool operator()(std::span<const void* const> a, std::span<const void* const> b) const {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
};

}  // namespace

// The common shape, up to three arguments, looked up without building a key.
struct SmallShape {
  const Symbol* name = nullptr;
  const Type* args[3] = {nullptr, nullptr, nullptr};
  std::size_t n = 0;
  bool operator==(const SmallShape& o) const {
    return name == o.name && n == o.n && args[0] == o.args[0] && args[1] == o.args[1] && args[2] == o.args[2];
  }
};
struct SmallShapeHash {
  std::size_t operator()(const SmallShape& k) const {
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(k.name) ^ k.n;
    for (const Type* a : k.args) h = (h ^ reinterpret_cast<std::uintptr_t>(a)) * 0xff51afd7ed558ccdu;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

struct SharedCopies {
  FlatTable<SmallShape, const Type*, SmallShapeHash> small;
  std::unordered_map<ShapeKey, const Type*, ShapeHash, ShapeEq> copies;
  std::vector<const void*> key;  // scratch for a lookup
};

namespace {

thread_local SharedCopies* shared_copies = nullptr;
// The resolved arguments of every predicate being resolved, innermost last.
thread_local std::vector<const Type*> pending_args;

// The copy of `name` over the resolved arguments args[from ..]: one per shape while copies are shared.
const Type* copy_of(const Symbol* name, std::size_t from) {
  auto build = [&] {
    ListBuilder<const Type*> b;
    for (std::size_t i = from; i < pending_args.size(); ++i) b.push(pending_args[i]);
    return pred(name, b.finish());
  };
  if (!shared_copies) return build();
  if (pending_args.size() - from <= 3) {
    SmallShape k;
    k.name = name;
    k.n = pending_args.size() - from;
    for (std::size_t i = 0; i < k.n; ++i) k.args[i] = pending_args[from + i];
    if (const Type* const* found = shared_copies->small.find(k)) return *found;
    const Type* copy = build();
    shared_copies->small.insert(k, copy);
    return copy;
  }
  std::vector<const void*>& key = shared_copies->key;
  key.assign(1, name);
  key.insert(key.end(), pending_args.begin() + static_cast<std::ptrdiff_t>(from), pending_args.end());
  auto it = shared_copies->copies.find(std::span<const void* const>(key));
  if (it != shared_copies->copies.end()) return it->second;
  const Type* copy = build();
  shared_copies->copies.emplace(key, copy);
  return copy;
}

const Type* resolve(const Type* t) {
  DepthGuard guard;
  const Type* r = type_find(t);
  if (r->visiting) {
    // A cycle back to a class still being resolved: one variable stands for it at every meeting.
    const Type* v = mu_var_of(r);
    if (!v) {
      v = new_tvar();
      set_mu_var(r, v);
    }
    return v;
  }
  if (r->is_tvar() || r->name() == sym::moo) return r;
  r->visiting = true;
  const std::size_t from = pending_args.size();
  for (const Type* a : each(r->args())) {
    const Type* ra = resolve(a);
    pending_args.push_back(ra);
  }
  const Type* copy = copy_of(r->name(), from);
  pending_args.resize(from);
  r->visiting = false;
  const Type* v = mu_var_of(r);
  if (!v) return copy;
  // The class is finished: its variable is bound here and not carried into later resolutions.
  set_mu_var(r, nullptr);
  return pred(sym::moo, cons(v, cons(copy, TypeList{nullptr})));
}

}  // namespace

const Type* apply_subst(const Type* t) { return resolve(t); }

SharedResolution::SharedResolution() : previous_(shared_copies) {
  shared_copies = new SharedCopies;
  pending_args.clear();
}

SharedResolution::~SharedResolution() {
  delete shared_copies;
  shared_copies = previous_;
}

}  // namespace ombrel
