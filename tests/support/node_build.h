// Short builders of node trees for tests that make their trees by hand rather than from source text.
#pragma once
#include <initializer_list>
#include <string_view>

#include "core/run.h"
#include "nodes/node.h"
#include "tests/support/lists.h"

namespace ombrel::test {

// Keeps the order of the braces. A braced list is evaluated left to right and before the call it
// is passed to, so in call({ref("f"), ref("a")}) make_node runs for f, then a, then the call
// itself.
inline NodeList nodes_of(std::initializer_list<Node*> ns) {
  ListBuilder<Node*> b;
  for (Node* n : ns) b.push(n);
  return b.finish();
}
// Fixes the element type to string_view, so an empty {} compiles for a function without formals;
// the template names could not deduce its type from that.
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
// The list goes in unchanged as the subs: the inits in the order of the names, the body last, as
// in let({"x"}, {lit(1), ref("x")}).
inline Node* let(std::initializer_list<std::string_view> names, std::initializer_list<Node*> inits_and_body) {
  return make_node(node_let(names_of(names)), nodes_of(inits_and_body));
}
inline Node* fix(std::initializer_list<std::string_view> names, std::initializer_list<Node*> inits_and_body) {
  return make_node(node_fix(names_of(names)), nodes_of(inits_and_body));
}

}  // namespace ombrel::test
