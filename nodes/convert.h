// Core-form S-expressions to the node tree: the converter `walk` and the helpers that take binding
// forms and C-expression signatures apart. Every node is new and made after its subs, so ids come out
// in post-order.
#pragma once
#include "core/sexp.h"
#include "nodes/node.h"

namespace ombrel {

struct TypeScheme;

// The symbols of a formal or name list; any other element fails with "malformed formal" and the list.
List<const Symbol*> get_formals(SexpList l);

struct Bindings {
  List<const Symbol*> names;
  SexpList inits;
};
// ((name init) ...); a malformed binding fails with "unpack-bindings" and the rest of the list.
Bindings unpack_bindings(SexpList l);

// A fresh table of quoted type variables per signature; gens newest first.
const TypeScheme* parse_cexp_sig(const Sexp* s);

struct FixInits {
  List<const Symbol*> names;
  NodeList inits;
};
// Function inits first, each group in its given order, in one pass. Too few inits fail as indexing
// past the end does; too many fail with "fix: more inits than names" and the written names.
FixInits sort_fix_inits(List<const Symbol*> names, NodeList inits, SexpList written_names);

Node* walk(const Sexp* x);

}  // namespace ombrel
