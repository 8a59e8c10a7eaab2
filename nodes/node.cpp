/*
 * Makes the literals, node kinds and nodes of the tree, all in the arena, and also prints literals
 * as text. A literal or kind is made by setting its tag and then just the fields that tag uses.
 * make_node joins a kind to subs that already exist and takes the id from a global counter. The
 * builders for if, fix, let and nvcase fix the position of each sub, and code that takes such
 * nodes apart, like unpack_fix, depends on that layout.
 */
#include "nodes/node.h"

#include <vector>

#include "core/depth_guard.h"
#include "state/globals.h"
#include "types/type.h"

namespace ombrel {

// ---- Literals ----------------------------------------------------------------------------------------

namespace {
// Sets the kind only. The caller fills the fields that belong to it, and a reader must check kind
// before using the others.
Literal* make_literal(LiteralKind kind) {
  Literal* v = arena().make<Literal>();
  v->kind = kind;
  return v;
}
}  // namespace

const Literal* literal_string(std::string_view s) {
  Literal* v = make_literal(LiteralKind::String);
  v->text = s;
  return v;
}
const Literal* literal_int(std::int64_t n) {
  Literal* v = make_literal(LiteralKind::Int);
  v->number = n;
  return v;
}
const Literal* literal_char(int code) {
  Literal* v = make_literal(LiteralKind::Char);
  // Characters share the number field with integers; only the kind tells them apart.
  v->number = code;
  return v;
}
const Literal* literal_undefined() { return make_literal(LiteralKind::Undefined); }
const Literal* literal_symbol(const Symbol* s) {
  Literal* v = make_literal(LiteralKind::Symbol);
  v->sym = s;
  return v;
}
const Literal* literal_constructor(const Symbol* dt, const Symbol* alt, LiteralList args) {
  Literal* v = make_literal(LiteralKind::Constructor);
  v->sym = dt;
  v->alt = alt;
  v->items = args;
  return v;
}
const Literal* literal_vector(LiteralList items) {
  Literal* v = make_literal(LiteralKind::Vector);
  v->items = items;
  return v;
}
// There is no boolean kind: true and false are alternatives of the bool datatype without
// arguments.
const Literal* literal_bool(bool b) { return literal_constructor(sym::bool_, b ? sym::true_ : sym::false_, nullptr); }

// Recursion goes into nested lists and vectors, so its depth follows the nesting of the data and
// not its length.
const Literal* build_literal(const Sexp* x) {
  DepthGuard guard;
  switch (x->kind) {
    case SexpKind::List:
      return build_list_literal(x->items);
    case SexpKind::Symbol:
      return literal_symbol(x->sym);
    case SexpKind::String:
      return literal_string(x->text);
    case SexpKind::Char:
      return literal_char(static_cast<int>(x->number));
    case SexpKind::Int:
      return literal_int(x->number);
    case SexpKind::Undefined:
      return literal_undefined();
    case SexpKind::Vector:
      return literal_vector(map([](const Sexp* item) { return build_literal(item); }, x->items));
    case SexpKind::Bool:
    case SexpKind::Record:
    case SexpKind::Constructor:
    case SexpKind::Attribute:
      break;
  }
  // Booleans, records, attributes and a constructor standing alone are refused here. A constructor
  // is accepted only as an element of a list, where build_list_literal handles it.
  error1("unhandled literal type", x);
}

// Along the spine, not by recursion: a quoted list may be very long.
const Literal* build_list_literal(SexpList l) {
  std::vector<const Literal*> heads;
  const Literal* tail = nullptr;
  for (; l; l = l->tail) {
    const Sexp* first = l->head;
    // A constructor takes the rest of the list as its arguments and ends the loop. At the front it
    // is the whole literal; after 1 and 2 it stands where nil would, so 1 2 C 3 becomes cons 1
    // (cons 2 (C 3)).
    if (first->is(SexpKind::Constructor)) {
      tail = literal_constructor(first->sym, first->sym2,
                                 map([](const Sexp* e) { return build_literal(e); }, l->tail));
      break;
    }
    heads.push_back(build_literal(first));
  }
  // No constructor was met, so the list ends in nil; an empty list is just that nil.
  if (!tail) tail = literal_constructor(sym::list, sym::nil, nullptr);
  // Cells are built from the back because each needs its finished tail: for (1 2) the cell of 2
  // comes first, then the cell of 1 around it.
  for (auto it = heads.rbegin(); it != heads.rend(); ++it)
    tail = literal_constructor(sym::list, sym::cons, cons(*it, cons(tail, LiteralList{nullptr})));
  return tail;
}

// The last argument of a constructor continues the loop, so a long list literal needs no deep stack.
void literal_to_string(std::string& out, const Literal* v) {
  DepthGuard guard;
  // Counts the constructors whose closing parenthesis is still owed because their last argument is
  // printed by the loop. The list (1 2) prints as (list:cons 1 (list:cons 2 (list:nil))): nil
  // closes itself, and the two owed are added at the end.
  std::int64_t closing = 0;
  for (;;) {
    switch (v->kind) {
      case LiteralKind::String:
        out += '"';
        out += v->text;
        out += '"';
        break;
      case LiteralKind::Int:
        out += int_to_string(v->number);
        break;
      case LiteralKind::Char:
        out += "#\\";
        out += static_cast<char>(v->number & 255);
        break;
      case LiteralKind::Undefined:
        out += "#u";
        break;
      case LiteralKind::Symbol:
        out += v->sym->name;
        break;
      case LiteralKind::Vector:
        out += "#(";
        for (bool first = true; const Literal* item : each(v->items)) {
          if (!first) out += ' ';
          first = false;
          literal_to_string(out, item);
        }
        out += ')';
        break;
      case LiteralKind::Constructor:
        out += '(';
        out += v->sym->name;
        out += ':';
        out += v->alt->name;
        if (v->items) {
          LiteralList a = v->items;
          // Stops at the last argument, which is left for the loop; the earlier ones are printed
          // by recursion.
          for (; a->tail; a = a->tail) {
            out += ' ';
            literal_to_string(out, a->head);
          }
          out += ' ';
          ++closing;
          v = a->head;
          // Goes round the outer loop with v as the last argument, skipping the parenthesis below,
          // which is for a constructor without arguments.
          continue;
        }
        out += ')';
        break;
    }
    // The breaks above leave only the switch; this one ends the loop once a value has no last
    // argument to go on with.
    break;
  }
  out.append(static_cast<std::size_t>(closing), ')');
}

std::string literal_to_string(const Literal* v) {
  std::string out;
  literal_to_string(out, v);
  return out;
}

// ---- Node kinds --------------------------------------------------------------------------------------

namespace {
NodeT* make_kind(NodeKind k) {
  NodeT* t = arena().make<NodeT>();
  t->kind = k;
  return t;
}
}  // namespace

const NodeT* node_varref(const Symbol* name) {
  NodeT* t = make_kind(NodeKind::Varref);
  t->name = name;
  return t;
}
const NodeT* node_varset(const Symbol* name) {
  NodeT* t = make_kind(NodeKind::Varset);
  t->name = name;
  return t;
}
const NodeT* node_literal(const Literal* literal) {
  NodeT* t = make_kind(NodeKind::Literal);
  t->literal = literal;
  return t;
}
const NodeT* node_cexp(TypeList tvars, const Type* sig, std::string_view template_) {
  NodeT* t = make_kind(NodeKind::Cexp);
  t->tvars = tvars;
  t->sig = sig;
  t->template_ = template_;
  return t;
}
// The kinds share the fields name and names: here they hold dt and the alternatives, in a function
// its name and formals, and in let and fix names holds the bound variables.
const NodeT* node_nvcase(const Symbol* dt, List<const Symbol*> alts, List<std::int64_t> arities) {
  NodeT* t = make_kind(NodeKind::Nvcase);
  t->name = dt;
  t->names = alts;
  t->arities = arities;
  return t;
}
const NodeT* node_sequence() { return make_kind(NodeKind::Sequence); }
const NodeT* node_conditional() { return make_kind(NodeKind::Conditional); }
const NodeT* node_function(const Symbol* name, List<const Symbol*> formals) {
  NodeT* t = make_kind(NodeKind::Function);
  t->name = name;
  t->names = formals;
  return t;
}
const NodeT* node_call() { return make_kind(NodeKind::Call); }
const NodeT* node_let(List<const Symbol*> names) {
  NodeT* t = make_kind(NodeKind::Let);
  t->names = names;
  return t;
}
const NodeT* node_fix(List<const Symbol*> names) {
  NodeT* t = make_kind(NodeKind::Fix);
  t->names = names;
  return t;
}
const NodeT* node_subst(const Symbol* from, const Symbol* to) {
  NodeT* t = make_kind(NodeKind::Subst);
  t->name = from;
  t->to = to;
  return t;
}
const NodeT* node_primapp(const Symbol* name, const Sexp* params) {
  NodeT* t = make_kind(NodeKind::Primapp);
  t->name = name;
  t->params = params;
  return t;
}
// Still a match_error primitive by kind and name, so code that tests those sees no difference;
// only the covered flag sets it apart.
const NodeT* node_covered_else(const Sexp* params) {
  NodeT* t = make_kind(NodeKind::Primapp);
  t->name = sym::match_error;
  t->params = params;
  t->covered = true;
  return t;
}

// ---- Nodes -------------------------------------------------------------------------------------------

Node* make_node(const NodeT* t, NodeList subs) {
  Node* n = arena().make<Node>();
  n->flags = 0;
  // The id is taken when the node is made, so nodes made for the subs beforehand have the lower
  // ids.
  n->id = globals().node_id_counter.inc();
  // Size counts the node and everything below it: an if over three leaves has size 4. It is summed
  // once from the sizes of the subs, so they must be complete by now.
  std::int64_t size = 1;
  for (Node* s : each(subs)) size += s->size;
  n->size = size;
  n->subs = subs;
  n->t = t;
  // New nodes share one placeholder type, which must be set up before nodes are made.
  n->type = type_globals().placeholder_type;
  return n;
}

Node* node_if(Node* test, Node* then, Node* else_) {
  return make_node(node_conditional(), cons(test, cons(then, cons(else_, NodeList{nullptr}))));
}

namespace {
// Copies the list of inits to put the body at its end; the list passed in stays as it was.
NodeList append_body(NodeList inits, Node* body) {
  ListBuilder<Node*> b;
  for (Node* i : each(inits)) b.push(i);
  b.push(body);
  return b.finish();
}
}  // namespace

// The subs are the inits in the order of names, then the body. With names (f g) they are f's init,
// g's init, body, so init i belongs to name i.
Node* node_fix(List<const Symbol*> names, NodeList inits, Node* body) {
  return make_node(node_fix(names), append_body(inits, body));
}

Node* node_let(List<const Symbol*> names, NodeList inits, Node* body) {
  return make_node(node_let(names), append_body(inits, body));
}

Node* node_nvcase(const Symbol* dt, List<const Symbol*> alts, List<std::int64_t> arities, Node* value,
                  NodeList bodies, Node* else_) {
  // The else branch comes second so that the bodies can be the tail of the list: body i is sub i +
  // 2.
  return make_node(node_nvcase(dt, alts, arities), cons(value, cons(else_, bodies)));
}

// Undoes append_body: subs (a b c) give body c and inits (a b), and a single sub is a body without
// inits. Only the local pointer moves, so the node's own list is unchanged.
FixParts unpack_fix(NodeList subs) {
  if (!subs) error("unpack-fix: no body?");
  ListBuilder<Node*> inits;
  for (; subs->tail; subs = subs->tail) inits.push(subs->head);
  return {subs->head, inits.finish()};
}

const Symbol* varref_to_name(const NodeT* t) {
  if (!t->is(NodeKind::Varref)) error("varref->name");
  return t->name;
}

// The new name joins name and serial, so x with serial 7 becomes x_7, while the written name is
// kept beside it. The caller must supply a serial not yet used with that name, since interning the
// same text again gives the same symbol.
Vardef* make_vardef(const Symbol* name, std::int64_t serial) {
  std::string text(name->name);
  text += '_';
  text += int_to_string(serial);
  Vardef* v = arena().make<Vardef>();
  v->name = name;
  v->new_name = intern(text);
  v->serial = serial;
  return v;
}

}  // namespace ombrel
