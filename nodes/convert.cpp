/*
 * Turns S-expressions into nodes by recursive descent. walk picks the case by the kind of
 * expression and hands lists to walk_list, which tries a core form first, then a % primitive, then
 * a constructor with no datatype, and last an ordinary call. Both lead back to walk for the parts
 * that are code, while quoted data goes to build_literal and primitive params stay S-expressions.
 * Node ids come from a global counter, so the order of the walk calls decides the numbering.
 */
#include "nodes/convert.h"

#include "core/depth_guard.h"
#include "front/sexp_equal.h"
#include "state/globals.h"
#include "types/parse_type.h"
#include "types/type.h"

namespace ombrel {

// Duplicate names are kept, and an empty list gives an empty result.
List<const Symbol*> get_formals(SexpList l) {
  ListBuilder<const Symbol*> b;
  for (const Sexp* e : each(l)) {
    if (!e->is(SexpKind::Symbol)) error1("malformed formal", l);
    b.push(e->sym);
  }
  return b.finish();
}

// The inits come back unwalked, so the caller decides when their nodes are made. Given ((a 1) (b)
// (c 3)), the error shows ((b) (c 3)), the list from the bad binding on.
Bindings unpack_bindings(SexpList l) {
  ListBuilder<const Symbol*> names;
  ListBuilder<const Sexp*> inits;
  for (SexpList rest = l; rest; rest = rest->tail) {
    const Sexp* b = rest->head;
    // The order matters: items is read only once b is known to be a list, and its head only once
    // the length is known to be 2.
    if (!b->is(SexpKind::List) || length(b->items) != 2 || !b->items->head->is(SexpKind::Symbol))
      error1("unpack-bindings", rest);
    names.push(b->items->head->sym);
    inits.push(b->items->tail->head);
  }
  return {names.finish(), inits.finish()};
}

// The table's values are read only after the parse, which is what fills it.
const TypeScheme* parse_cexp_sig(const Sexp* s) {
  TvarTable* table = alist_map<const Symbol*, const Type*>();
  const Type* type = parse_type_star(s, *table);
  return type_scheme(table->values(), type);
}

// Names and inits are paired by position and each pair moves together: names (a f b g), where only
// f and g have Function nodes, come out as (f g a b). Only the top node counts, so a function
// inside a begin goes with the others. The nodes already exist here, so sorting does not change
// their ids.
FixInits sort_fix_inits(List<const Symbol*> names, NodeList inits, SexpList written_names) {
  ListBuilder<const Symbol*> fun_names, other_names;
  ListBuilder<Node*> fun_inits, other_inits;
  NodeList init = inits;
  for (const Symbol* name : each(names)) {
    if (!init) error("list index out of range");
    Node* n = init->head;
    init = init->tail;
    if (n->is(NodeKind::Function)) {
      fun_names.push(name);
      fun_inits.push(n);
    } else {
      other_names.push(name);
      other_inits.push(n);
    }
  }
  // Extra inits would be code the program wrote and nothing runs.
  if (init) error1("fix: more inits than names", written_names);
  // The other group is finished first because it becomes the tail of the function group.
  return {fun_names.finish(other_names.finish()), fun_inits.finish(other_inits.finish())};
}

namespace {

NodeList walk_all(SexpList l) {
  return map([](const Sexp* e) { return walk(e); }, l);
}

// A body is wrapped even when it has one expression or none; an empty one gives a Sequence without
// subs.
Node* sequence_of(SexpList body) { return make_node(node_sequence(), walk_all(body)); }

bool is_list(const Sexp* s) { return s->is(SexpKind::List); }

// Counts from 0 and does not check the end, so the caller must know that the list has more than n
// elements.
const Sexp* nth_sexp(SexpList l, int n) {
  for (; n > 0; --n) l = l->tail;
  return l->head;
}

// Rows 1 to 12 of the core forms; nullptr when none fits.
Node* core_form(const Symbol* head, SexpList items, std::size_t n) {
  // The list is not empty, as walk_list has checked, and n counts the head too. rest may be null,
  // which is why the branches that read rest->head test n first.
  SexpList rest = items->tail;
  if (head == sym::let_subst) {
    if (n == 3 && is_list(rest->head) && length(rest->head->items) == 2 &&
        rest->head->items->head->is(SexpKind::Symbol) && rest->head->items->tail->head->is(SexpKind::Symbol)) {
      const Symbol* a = rest->head->items->head->sym;
      const Symbol* b = rest->head->items->tail->head->sym;
      Node* body = walk(rest->tail->head);
      return make_node(node_subst(a, b), cons(body, NodeList{nullptr}));
    }
  } else if (head == sym::letrec || head == sym::let_splat) {
    // Only the outer shape is tested here. A binding that is malformed inside the list stops in
    // unpack_bindings instead of falling through to the call case.
    if (n >= 2 && is_list(rest->head)) {
      Bindings b = unpack_bindings(rest->head->items);
      // Inits and body are walked in separate statements because C++ leaves the evaluation order
      // of arguments open, and with it the ids would vary.
      NodeList inits = walk_all(b.inits);
      Node* body = sequence_of(rest->tail);
      return head == sym::letrec ? node_fix(b.names, inits, body) : node_let(b.names, inits, body);
    }
  } else if (head == sym::fix) {
    if (n >= 3 && is_list(rest->head) && is_list(rest->tail->head)) {
      List<const Symbol*> names = get_formals(rest->head->items);
      NodeList inits = walk_all(rest->tail->head->items);
      // The inits are walked in written order before sorting, so ids follow the source and not the
      // sorted order. letrec above does no such sorting.
      FixInits sorted = sort_fix_inits(names, inits, rest->head->items);
      Node* body = sequence_of(rest->tail->tail);
      return node_fix(sorted.names, sorted.inits, body);
    }
  } else if (head == sym::function) {
    if (n >= 3 && rest->head->is(SexpKind::Symbol) && is_list(rest->tail->head)) {
      List<const Symbol*> formals = get_formals(rest->tail->head->items);
      Node* body = sequence_of(rest->tail->tail);
      return make_node(node_function(rest->head->sym, formals), cons(body, NodeList{nullptr}));
    }
  } else if (head == sym::nvcase) {
    if (n == 7 && rest->head->is(SexpKind::Symbol) && is_list(nth_sexp(items, 3)) && is_list(nth_sexp(items, 4)) &&
        is_list(nth_sexp(items, 5))) {
      // Positions in the form are 1 the name, 2 the value, 3 the alternatives, 4 the arities, 5
      // the bodies and 6 the else branch. The walks run value, bodies, else, although the finished
      // node stores the else branch ahead of the bodies.
      List<const Symbol*> alts = map([](const Sexp* s) { return sexp_to_symbol(s); }, nth_sexp(items, 3)->items);
      List<std::int64_t> arities = map([](const Sexp* s) { return sexp_to_int(s); }, nth_sexp(items, 4)->items);
      Node* value = walk(nth_sexp(items, 2));
      NodeList bodies = walk_all(nth_sexp(items, 5)->items);
      Node* else_ = walk(nth_sexp(items, 6));
      return node_nvcase(rest->head->sym, alts, arities, value, bodies, else_);
    }
  } else if (head == sym::cexp) {
    if (n >= 3 && rest->tail->head->is(SexpKind::String)) {
      // The signature's scheme is taken apart at once: the node keeps its generics and its type as
      // separate fields.
      const TypeScheme* scheme = parse_cexp_sig(rest->head);
      NodeList args = walk_all(rest->tail->tail);
      return make_node(node_cexp(scheme->gens, scheme->type, rest->tail->head->text), args);
    }
  } else if (head == sym::if_) {
    if (n == 4) {
      Node* test = walk(rest->head);
      Node* then = walk(rest->tail->head);
      Node* else_ = walk(rest->tail->tail->head);
      return node_if(test, then, else_);
    }
  } else if (head == sym::literal || head == sym::quote) {
    // The operand is data and is not walked, so a symbol in it becomes a symbol literal and not a
    // variable reference.
    if (n == 2) return make_node(node_literal(build_literal(rest->head)), nullptr);
  } else if (head == sym::set_bang) {
    if (n == 3 && rest->head->is(SexpKind::Symbol)) {
      Node* value = walk(rest->tail->head);
      return make_node(node_varset(rest->head->sym), cons(value, NodeList{nullptr}));
    }
  } else if (head == sym::begin) {
    return sequence_of(rest);
  }
  // An unknown head and a core form of the wrong shape both end here. An if with two operands has
  // n 3, not 4, so walk_list goes on to read it as a call to a variable of that name.
  return nullptr;
}

Node* walk_list(const Sexp* x) {
  SexpList items = x->items;
  if (!items) error1("syntax error: ", Nil{});
  const Sexp* head = items->head;
  if (head->is(SexpKind::Symbol)) {
    // Core forms are matched by symbol alone, with no look at scope, so a local variable of the
    // same name does not hide one at the head of a list.
    if (Node* n = core_form(head->sym, items, length(items))) return n;
    // The item after a % name is its params, kept as written; only what follows is walked. Thus
    // (%op p a b) has params p and two subs, a and b. The test for an empty name guards the read
    // of its first character.
    if (!head->sym->name.empty() && head->sym->name[0] == '%') {
      if (!items->tail) error1("null primapp missing params?", items);
      NodeList args = walk_all(items->tail->tail);
      const Sexp* params = items->tail->head;
      // Expansion copies the covered form's list but keeps its params, the object that tells it from a
      // program's (%match-error #t); from here on the node says what it is.
      if (head->sym == sym::match_error && params == globals().covered_match_error_form->items->tail->head)
        return make_node(node_covered_else(params), args);
      return make_node(node_primapp(head->sym, params), args);
    }
  } else if (head->is(SexpKind::Constructor) && head->sym == sym::nil) {
    // A constructor without a datatype becomes a vcon primitive whose params hold the alternative
    // and the argument count: ok with two arguments gives (ok 2). A constructor that has a
    // datatype goes on to the call below, where walk turns it into a variable.
    NodeList args = walk_all(items->tail);
    const Sexp* params = sexp_list(cons(sexp_symbol(head->sym2),
                                        cons(sexp_int(static_cast<std::int64_t>(length(items->tail))), SexpList{nullptr})));
    return make_node(node_primapp(sym::vcon, params), args);
  }
  Node* f = walk(head);
  NodeList args = walk_all(items->tail);
  return make_node(node_call(), cons(f, args));
}

}  // namespace

// Recursion goes as deep as the expression nests, hence the guard at this one entry that nested
// expressions pass through.
Node* walk(const Sexp* x) {
  DepthGuard guard;
  switch (x->kind) {
    case SexpKind::Symbol:
      return make_node(node_varref(x->sym), nullptr);
    case SexpKind::String:
      return make_node(node_literal(literal_string(x->text)), nullptr);
    case SexpKind::Char:
      return make_node(node_literal(literal_char(static_cast<int>(x->number))), nullptr);
    case SexpKind::Bool:
      return make_node(node_literal(literal_bool(x->number != 0)), nullptr);
    case SexpKind::Int:
      return make_node(node_literal(literal_int(x->number)), nullptr);
    case SexpKind::Undefined:
      return make_node(node_literal(literal_undefined()), nullptr);
    case SexpKind::Vector:
      // The elements of a vector are data, as under quote, and are not evaluated.
      return make_node(node_literal(build_literal(x)), nullptr);
    case SexpKind::Record: {
      // The fold starts from an empty record and works from the last field to the first. Fields a
      // and b give an extension by a around an extension by b around the empty record, and b's
      // value gets its ids before a's.
      Node* record = make_node(node_primapp(sym::rmake, sexp_bool(false)), nullptr);
      return foldr(
          [](const Field* f, Node* so_far) {
            Node* value = walk(f->value);
            return make_node(node_primapp(sym::rextend, sexp_symbol(f->name)),
                             cons(so_far, cons(value, NodeList{nullptr})));
          },
          record, x->fields);
    }
    case SexpKind::Constructor: {
      // Outside the special case in walk_list a constructor is a variable named
      // datatype:alternative, so list and cons give list:cons.
      std::string name(x->sym->name);
      name += ':';
      name += x->sym2->name;
      return make_node(node_varref(intern(name)), nullptr);
    }
    case SexpKind::Attribute: {
      Node* object = walk(x->object);
      return make_node(node_primapp(sym::raccess, sexp_symbol(x->sym)), cons(object, NodeList{nullptr}));
    }
    case SexpKind::List:
      return walk_list(x);
  }
  return nullptr;
}

}  // namespace ombrel
