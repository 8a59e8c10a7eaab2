// The node tree every pass after the form transformer works on: the node record, its thirteen kinds,
// the literal constants and the binder record of the renamer. Nodes are arena objects with identity;
// id and size are written once, when the node is made, and never recomputed.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/library.h"
#include "core/sexp.h"

namespace ombrel {

// symbol_index_lt as a function object, so that the tree operations that take it inline the comparison.
inline constexpr auto by_symbol_index = [](const Symbol* a, const Symbol* b) { return a->index < b->index; };

struct Type;
using TypeList = List<const Type*>;

// Bit numbers of the node flags; bit 1 is never used.
inline constexpr int nflag_recursive_call = 0;
inline constexpr int nflag_leaf = 2;
// Sizes the listing's flags column (nflag_count + 2).
inline constexpr int nflag_count = 3;

// ---- Literals ----------------------------------------------------------------------------------------

enum class LiteralKind : std::uint8_t {
  String = 0,
  Int = 1,
  Char = 2,
  Undefined = 3,
  Symbol = 4,
  Constructor = 5,
  Vector = 6,
};

struct Literal;
using LiteralList = List<const Literal*>;

// Values: built once, never changed, shared freely.
struct Literal {
  LiteralKind kind = LiteralKind::Undefined;
  std::string_view text;          // String
  std::int64_t number = 0;        // Int; Char: the code
  const Symbol* sym = nullptr;    // Symbol; Constructor: the datatype name
  const Symbol* alt = nullptr;    // Constructor
  LiteralList items = nullptr;    // Constructor: the arguments; Vector: the items
};

const Literal* literal_string(std::string_view s);
const Literal* literal_int(std::int64_t n);
const Literal* literal_char(int code);
const Literal* literal_undefined();
const Literal* literal_symbol(const Symbol* s);
const Literal* literal_constructor(const Symbol* dt, const Symbol* alt, LiteralList args);
const Literal* literal_vector(LiteralList items);
// The constructor literal of bool:true or bool:false.
const Literal* literal_bool(bool b);

// Fails with "unhandled literal type" and the innermost offending S-expression.
const Literal* build_literal(const Sexp* x);
// A constructor reference at any position of the list applies to the elements after it and ends it.
const Literal* build_list_literal(SexpList l);
// Strings and characters unescaped.
std::string literal_to_string(const Literal* v);
void literal_to_string(std::string& out, const Literal* v);

// ---- Node kinds --------------------------------------------------------------------------------------

enum class NodeKind : std::uint8_t {
  Varref = 0,
  Varset = 1,
  Literal = 2,
  Cexp = 3,
  Nvcase = 4,
  Sequence = 5,
  Conditional = 6,
  Function = 7,
  Call = 8,
  Let = 9,
  Fix = 10,
  Subst = 11,
  Primapp = 12,
};

// A kind with its fields. Kinds are values: a pass that renames stores a new kind.
struct NodeT {
  NodeKind kind = NodeKind::Sequence;
  bool covered = false;                // Primapp: the match compiler's covered else (node_covered_else)
  const Symbol* name = nullptr;        // Varref, Varset, Function, Primapp; Subst: from; Nvcase: dt
  const Symbol* to = nullptr;          // Subst
  const Literal* literal = nullptr;    // Literal
  TypeList tvars = nullptr;            // Cexp
  const Type* sig = nullptr;           // Cexp
  std::string_view template_;          // Cexp
  List<const Symbol*> names = nullptr;  // Let, Fix; Function: formals; Nvcase: alts
  List<std::int64_t> arities = nullptr;  // Nvcase
  const Sexp* params = nullptr;        // Primapp

  bool is(NodeKind k) const { return kind == k; }
};

const NodeT* node_varref(const Symbol* name);
const NodeT* node_varset(const Symbol* name);
const NodeT* node_literal(const Literal* literal);
const NodeT* node_cexp(TypeList tvars, const Type* sig, std::string_view template_);
const NodeT* node_nvcase(const Symbol* dt, List<const Symbol*> alts, List<std::int64_t> arities);
const NodeT* node_sequence();
const NodeT* node_conditional();
const NodeT* node_function(const Symbol* name, List<const Symbol*> formals);
const NodeT* node_call();
const NodeT* node_let(List<const Symbol*> names);
const NodeT* node_fix(List<const Symbol*> names);
const NodeT* node_subst(const Symbol* from, const Symbol* to);
const NodeT* node_primapp(const Symbol* name, const Sexp* params);
// The %match-error of a case else that no value reaches, as the match compiler found.
const NodeT* node_covered_else(const Sexp* params);

// ---- Nodes -------------------------------------------------------------------------------------------

struct Node;
using NodeList = List<Node*>;

struct Node {
  std::int64_t flags = 0;
  std::int64_t id = 0;
  std::int64_t size = 1;
  NodeList subs = nullptr;
  const NodeT* t = nullptr;
  const Type* type = nullptr;

  NodeKind kind() const { return t->kind; }
  bool is(NodeKind k) const { return t->kind == k; }
  bool has_flag(int bit) const { return (flags & (std::int64_t{1} << bit)) != 0; }
  void set_flag(int bit) { flags |= std::int64_t{1} << bit; }
};

// Draws the next node id, sizes the node from its direct subs, stores the run's placeholder type.
Node* make_node(const NodeT* t, NodeList subs);
Node* node_if(Node* test, Node* then, Node* else_);
Node* node_fix(List<const Symbol*> names, NodeList inits, Node* body);
Node* node_let(List<const Symbol*> names, NodeList inits, Node* body);
Node* node_nvcase(const Symbol* dt, List<const Symbol*> alts, List<std::int64_t> arities, Node* value,
                  NodeList bodies, Node* else_);

struct FixParts {
  Node* body;
  NodeList inits;
};
// The subs of a fix or let taken apart: the last one is the body. Fails on an empty list.
FixParts unpack_fix(NodeList subs);

const Symbol* varref_to_name(const NodeT* t);

// The list of f(sub) over subs, first to last; subs itself when every f(sub) is sub (nothing to tell
// the two apart but the cells, which no pass compares).
template <class F>
NodeList map_subs(F f, NodeList subs) {
  bool same = true;
  ListBuilder<Node*> out;
  std::int64_t kept = 0;
  NodeList at = subs;
  for (; at; at = at->tail) {
    Node* n = f(at->head);
    if (same && n == at->head) {
      ++kept;
      continue;
    }
    if (same) {
      same = false;
      for (NodeList c = subs; kept > 0; c = c->tail, --kept) out.push(c->head);
    }
    out.push(n);
  }
  return same ? subs : out.finish();
}

// ---- Binder records ----------------------------------------------------------------------------------

struct Vardef {
  List<const Symbol*> defs = nullptr;
  const Symbol* name = nullptr;
  const Symbol* new_name = nullptr;  // name "_" serial, interned
  List<const Symbol*> refs = nullptr;
  std::int64_t serial = 0;
};

Vardef* make_vardef(const Symbol* name, std::int64_t serial);

}  // namespace ombrel
