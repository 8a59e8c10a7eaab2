// The dependency graph of the recursively bound definitions and its strongly connected components.
// Vertices are names; tables and sets are ordered by symbol index, never by name.
#pragma once
#include "core/library.h"
#include "nodes/node.h"
#include "state/context.h"

namespace ombrel {

// `top` and every fix-bound name to the names its code mentions.
struct DependencyGraph : TreeMap<const Symbol*, SymbolSet*, decltype(by_symbol_index)> {
  DependencyGraph() : TreeMap(by_symbol_index) {}
};

// Components in an order where each comes after every component it refers to; names ascending.
using ComponentList = List<List<const Symbol*>>;

SymbolSet* symbol_set_maker(List<const Symbol*> symbols);

// Stores the new graph into the context and returns it.
DependencyGraph* build_dependency_graph(Node* root, Context& context);

// Typing an init types every fix inside it, read or not. The linked graph is build_dependency_graph's
// with each binding of a fix inside an init also a successor of the vertex holding that fix, unless that
// vertex reaches it already.
DependencyGraph* build_linked_graph(Node* root, Context& context);

// build_dependency_graph's with each fix-bound name also a successor of every sibling whose init reads or
// sets it, however deep inside that init: what typing the sibling needs bound, and no more. Built in one walk.
DependencyGraph* build_read_linked_graph(Node* root, Context& context);

// The graph the components are taken from: build_dependency_graph's when typing in its components' order
// finds every fix-bound name bound in time; else the linked graph, when its order does and its components
// cut every fix into as many groups as the read-linked graph's do; else the read-linked graph. The rounds
// keep the plain graph, so that trimming still drops the bindings nothing reads.
DependencyGraph* build_typing_graph(Node* root, Context& context);

// Every fix-bound name to the names called in its init (a call's operator is a varref of the name), and
// to the name its init is when the init is a plain varref (an alias, which a call inlines through).
DependencyGraph* build_call_graph(Node* root);

// Every vertex to the keys whose sets hold it; every vertex is a key.
DependencyGraph* transpose_graph(const DependencyGraph* graph);
// Both searches keep their own stacks: a graph may be as deep as it is large.
ComponentList strongly_connected_components(const DependencyGraph* graph);

}  // namespace ombrel
