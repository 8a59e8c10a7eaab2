// A run with what typing needs (globals, base types, a context) and small builders for nodes and rows.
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
#include "tests/support/lists.h"
#include "tests/support/outcome.h"
#include "tests/support/run_state.h"
#include "tests/types/type_fixture.h"
#include "types/type.h"

namespace ombrel::test {

struct InferRun : NodeRun {
  Context context;
};

inline NodeList nodes_of(std::initializer_list<Node*> ns) {
  ListBuilder<Node*> b;
  for (Node* n : ns) b.push(n);
  return b.finish();
}
inline List<const Symbol*> names_of(std::initializer_list<std::string_view> ns) { return names(ns); }

inline Node* lit(std::int64_t n) { return make_node(node_literal(literal_int(n)), nullptr); }
inline Node* str(std::string_view s) { return make_node(node_literal(literal_string(s)), nullptr); }
inline Node* ref(std::string_view name) { return make_node(node_varref(intern(name)), nullptr); }
inline Node* set(std::string_view name, Node* value) { return make_node(node_varset(intern(name)), nodes_of({value})); }
inline Node* call(std::initializer_list<Node*> subs) { return make_node(node_call(), nodes_of(subs)); }
inline Node* seq(std::initializer_list<Node*> subs) { return make_node(node_sequence(), nodes_of(subs)); }
inline Node* cond(std::initializer_list<Node*> subs) { return make_node(node_conditional(), nodes_of(subs)); }
inline Node* fn(std::string_view name, std::initializer_list<std::string_view> formals, Node* body) {
  return make_node(node_function(intern(name), names_of(formals)), nodes_of({body}));
}
inline Node* let(std::initializer_list<std::string_view> names, std::initializer_list<Node*> inits_and_body) {
  return make_node(node_let(names_of(names)), nodes_of(inits_and_body));
}
inline Node* fix(std::initializer_list<std::string_view> names, std::initializer_list<Node*> inits_and_body) {
  return make_node(node_fix(names_of(names)), nodes_of(inits_and_body));
}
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
