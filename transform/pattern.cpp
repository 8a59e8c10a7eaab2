/*
 * Parses S-expressions into pattern trees and groups a flat item list into rules. parse_rules lets
 * split_rules find the arrows: items before an arrow go through kind, the item after it goes
 * through the expander, and the two become one rule. kind recurses into lists, constructor
 * operands and record fields. Nodes are made in the arena, and the accessors check a pattern's
 * alternative before reading the field that belongs to it.
 */
#include "transform/pattern.h"

#include <vector>

#include "core/depth_guard.h"
#include "core/fatal.h"
#include "core/lists.h"
#include "core/run.h"
#include "front/sexp_print.h"

namespace ombrel {

const Pattern* pattern_literal(const Sexp* s) {
  auto* p = arena().make<Pattern>();
  p->kind = PatternKind::Literal;
  p->literal = s;
  return p;
}

const Pattern* pattern_variable(const Symbol* name) {
  auto* p = arena().make<Pattern>();
  p->kind = PatternKind::Variable;
  p->sym = name;
  return p;
}

const Pattern* pattern_constructor(const Symbol* datatype, const Symbol* alt, PatternList subs) {
  auto* p = arena().make<Pattern>();
  p->kind = PatternKind::Constructor;
  p->sym = datatype;
  p->alt = alt;
  p->subs = subs;
  return p;
}

const Pattern* pattern_record(FieldPairList fields) {
  auto* p = arena().make<Pattern>();
  p->kind = PatternKind::Record;
  p->fields = fields;
  return p;
}

const FieldPair* fieldpair_t(const Symbol* label, const Pattern* pattern) {
  return arena().make<FieldPair>(label, pattern);
}

const Rule* make_rule(PatternList patterns, const Sexp* body) { return arena().make<Rule>(patterns, body); }

void dump(Printer& p, const Pattern* x, int depth) {
  // The enum value is printed as the alternative's number, so renumbering PatternKind changes the
  // printed form.
  const int n = static_cast<int>(x->kind);
  switch (x->kind) {
    case PatternKind::Literal:
      return dump_user_object(p, n, depth, x->literal);
    case PatternKind::Variable:
      return dump_user_object(p, n, depth, x->sym);
    case PatternKind::Constructor:
      return dump_user_object(p, n, depth, x->sym, x->alt, x->subs);
    case PatternKind::Record:
      return dump_user_object(p, n, depth, x->fields);
  }
}

void dump(Printer& p, const FieldPair* x, int depth) { dump_user_object(p, 0, depth, x->label, x->pattern); }

void dump(Printer& p, const Rule* x, int depth) { dump_user_object(p, 0, depth, x->patterns, x->body); }

bool notdotdotdot(const Field* f) { return f->name != sym::ellipsis; }

const FieldPair* parse_fieldpair(const Field* f) { return fieldpair_t(f->name, kind(f->value)); }

namespace {

PatternList kinds_of(SexpList items) {
  ListBuilder<const Pattern*> b;
  for (const Sexp* s : each(items)) b.push(kind(s));
  return b.finish();
}

}  // namespace

// Atoms without a case of their own become literals that keep the S-expression itself. `_` becomes
// an ordinary variable pattern here; pattern_variables is where it is left out of the bound names.
const Pattern* kind(const Sexp* s) {
  DepthGuard guard;
  switch (s->kind) {
    case SexpKind::Bool:
      // A boolean is matched as an alternative with no fields, not as a literal, so the subpattern
      // list is empty.
      return pattern_constructor(sym::bool_, s->number ? sym::true_ : sym::false_, nullptr);
    case SexpKind::Symbol:
      return pattern_variable(s->sym);
    case SexpKind::Record: {
      ListBuilder<const FieldPair*> b;
      // Fields keep their written order. `{a=x ...}` gives one fieldpair, a with the variable x,
      // and a record holding just `...` gives an empty list.
      for (const Field* f : each(s->fields))
        if (notdotdotdot(f)) b.push(parse_fieldpair(f));
      return pattern_record(b.finish());
    }
    case SexpKind::List:
      break;
    default:
      return pattern_literal(s);
  }
  // A list: only its first element chooses among the list shapes. A plain list is a chain of cons
  // patterns whose tail is the pattern of the rest, which may itself have one of the other shapes; the
  // chain is walked here rather than by recursion, so a long list pattern costs no stack.
  std::vector<const Pattern*> heads;
  // For (a b . c), heads collects a and b, then the dot sets tail to the pattern of c, giving
  // cons(a, cons(b, c)). For (a b), the end of the list sets tail to nil instead.
  const Pattern* tail = nullptr;
  for (SexpList l = s->items;; l = l->tail) {
    if (!l) {
      tail = pattern_constructor(sym::list, sym::nil, nullptr);
      break;
    }
    const Sexp* first = l->head;
    // True when exactly two elements remain, counting first. A dot or quote with any other number
    // of followers is an ordinary element.
    const bool two = l->tail && !l->tail->tail;
    if (first->is_symbol(sym::dot) && two) {
      tail = kind(l->tail->head);
      break;
    }
    if (first->is_symbol(sym::quote) && two && l->tail->head->is(SexpKind::Symbol)) {
      tail = pattern_literal(sexp_symbol(l->tail->head->sym));
      break;
    }
    if (first->is(SexpKind::Constructor)) {
      tail = pattern_constructor(first->sym, first->sym2, kinds_of(l->tail));
      break;
    }
    heads.push_back(kind(first));
  }
  // Built from the last head backwards, because a cons pattern needs its finished tail as its
  // second subpattern. With no heads the tail is returned alone, so () is just the nil pattern.
  for (auto it = heads.rbegin(); it != heads.rend(); ++it) {
    tail = pattern_constructor(sym::list, sym::cons, cons(*it, cons(tail, PatternList{nullptr})));
  }
  return tail;
}

void refuse_items_after_last_rule(std::string_view form, SexpList items) {
  // Empty callbacks: just the returned remainder matters. `a -> 1 b` leaves (b); `a ->` leaves
  // both items, since an arrow with nothing after it counts as a pattern.
  SexpList rest = split_rules(items, [](const Sexp*) {}, [](const Sexp*) {});
  if (!rest) return;
  constexpr std::size_t kTextChars = 4000;
  std::string text;
  for (const Sexp* item : each(rest)) {
    if (!text.empty()) text += ' ';
    text += repr_up_to(item, kTextChars);
    if (text.size() > kTextChars) {
      text.resize(kTextChars);
      text += "...";
      break;
    }
  }
  error1(std::string(form) + ": items after the last rule:", text);
}

RuleList parse_rules(const SexpExpander& expander, SexpList items) {
  ListBuilder<const Rule*> rules;
  ListBuilder<const Pattern*> patterns;
  split_rules(
      items, [&](const Sexp* item) { patterns.push(kind(item)); },
      [&](const Sexp* body) {
        rules.push(make_rule(patterns.finish(), expander(body)));
        // The finished list now belongs to the rule, so the next rule starts with a fresh builder.
        patterns = ListBuilder<const Pattern*>();
      });
  return rules.finish();
}

FieldPairList pattern_to_fieldpairs(const Pattern* p) {
  if (p->kind != PatternKind::Record) error("not a record pattern");
  return p->fields;
}

const Sexp* pattern_to_literal(const Pattern* p) {
  if (p->kind != PatternKind::Literal) error("not a literal pattern");
  return p->literal;
}

const Symbol* pattern_to_dt(const Pattern* p) {
  if (p->kind != PatternKind::Constructor) error("not a constructor pattern");
  return p->sym;
}

const Symbol* pattern_to_alt(const Pattern* p) {
  if (p->kind != PatternKind::Constructor) error("not a constructor pattern");
  return p->alt;
}

PatternList pattern_to_subs(const Pattern* p) {
  if (p->kind != PatternKind::Constructor) error("not a constructor pattern");
  return p->subs;
}

void pattern_variables(const Pattern* p, std::vector<const Symbol*>& out) {
  // A long list pattern is a deep chain of cons patterns: walked with a stack of its own.
  std::vector<const Pattern*> todo{p};
  while (!todo.empty()) {
    const Pattern* q = todo.back();
    todo.pop_back();
    switch (q->kind) {
      case PatternKind::Literal:
        break;
      case PatternKind::Variable:
        if (q->sym != sym::underscore) out.push_back(q->sym);
        break;
      case PatternKind::Constructor:
        for (const Pattern* s : each(q->subs)) todo.push_back(s);
        break;
      case PatternKind::Record:
        for (const FieldPair* f : each(q->fields)) todo.push_back(f->pattern);
        break;
    }
  }
}

// The rule must have a first pattern and it must be a constructor pattern; another alternative
// ends in the accessor's error.
const Symbol* rule_to_constructor_dt(const Rule* r) { return pattern_to_dt(car(r->patterns)); }
const Symbol* rule_to_constructor_alt(const Rule* r) { return pattern_to_alt(car(r->patterns)); }

}  // namespace ombrel
