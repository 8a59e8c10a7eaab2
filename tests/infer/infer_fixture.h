// A run with what typing needs (globals, base types, a context), a C-expression node builder and rows.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/containers.h"
#include "core/run.h"
#include "nodes/node.h"
#include "state/context.h"
#include "state/globals.h"
#include "tests/support/node_build.h"
#include "tests/support/outcome.h"
#include "tests/support/run_state.h"
#include "tests/types/type_fixture.h"
#include "types/type.h"

namespace ombrel::test {

struct InferRun : NodeRun {
  Context context;
};

// A C expression over a signature written as a type, generic in `gens`.
inline Node* cexp(TypeList gens, const Type* sig, std::initializer_list<Node*> args) {
  return make_node(node_cexp(gens, sig, "%0"), nodes_of(args));
}

// Components as the dependency analysis lists them.
inline List<List<const Symbol*>> components(std::initializer_list<std::initializer_list<std::string_view>> cs) {
  ListBuilder<List<const Symbol*>> b;
  for (auto c : cs) {
    ListBuilder<const Symbol*> names;
    for (std::string_view n : c) names.push(intern(n));
    b.push(names.finish());
  }
  return b.finish();
}

// Rows: (rlabel l (pre t) ...) over a rest.
inline const Type* row(std::initializer_list<std::pair<std::string_view, const Type*>> fields, const Type* rest) {
  std::vector<std::pair<std::string_view, const Type*>> v(fields);
  const Type* r = rest;
  for (auto it = v.rbegin(); it != v.rend(); ++it) r = rlabel(P(it->first), P("pre", {it->second}), r);
  return r;
}
inline const Type* closed() { return P("rdefault", {P("abs")}); }
inline const Type* record(const Type* r) { return P("rproduct", {r}); }

}  // namespace ombrel::test
