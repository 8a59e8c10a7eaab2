#include "transform/match.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/depth_guard.h"
#include "core/fatal.h"
#include "core/library.h"
#include "core/run.h"
#include "front/sexp_equal.h"
#include "state/globals.h"
#include "transform/datatype.h"
#include "transform/match_compiler.h"
#include "transform/pattern.h"

namespace ombrel {

namespace {

constexpr std::string_view kImpossible =
    "Why, sometimes I've believed as many as six impossible things before breakfast.";

SexpList sexps(std::initializer_list<const Sexp*> xs) {
  ListBuilder<const Sexp*> b;
  for (const Sexp* x : xs) b.push(x);
  return b.finish();
}

// Equal literals (sexp_eq) hash alike. Only the top of a literal is looked at, so the cost per literal
// is fixed apart from a string's bytes; lookalikes are told apart by sexp_eq.
std::size_t literal_hash(const Sexp* s) {
  const std::size_t k = static_cast<std::size_t>(s->kind) * 0x9e3779b97f4a7c15ull;
  switch (s->kind) {
    case SexpKind::Int:
    case SexpKind::Char:
    case SexpKind::Bool:
      return k ^ std::hash<std::int64_t>()(s->number);
    case SexpKind::String:
      return k ^ std::hash<std::string_view>()(s->text);
    case SexpKind::Symbol:
      return k ^ std::hash<const void*>()(s->sym);
    case SexpKind::Constructor:
      return k ^ std::hash<const void*>()(s->sym) ^ (std::hash<const void*>()(s->sym2) << 1);
    case SexpKind::Attribute:
      return k ^ std::hash<const void*>()(s->sym) ^ (static_cast<std::size_t>(s->object->kind) << 3);
    case SexpKind::List:
    case SexpKind::Vector:
    case SexpKind::Record:
    case SexpKind::Undefined:
      return k;
  }
  return k;
}

// A name the program already had when the transformer started: a made name spelt so would capture it.
// Looked up, never interned, so that a free name is numbered only when it is taken.
bool program_name_p(std::string_view name) {
  const Symbol* s = find_symbol(name);
  return s && s->index < globals().program_symbol_count;
}

}  // namespace

const Symbol* new_match_var() {
  for (;;) {
    const std::int64_t n = globals().match_var_counter.inc();
    std::string name("m");
    name += int_to_string(n);
    if (!program_name_p(name)) return intern(name);
  }
}

Pair<List<const Symbol*>, const Sexp*> compile_pattern(Context& context, const SexpExpander& expander,
                                                       List<const Symbol*> vars, SexpList items) {
  MatchCompiler compiler(context, expander);
  RuleList rules = parse_rules(expander, items);
  const std::int64_t npats = static_cast<std::int64_t>(length(car(rules)->patterns));
  if (!vars) vars = nthunk(npats, new_match_var);
  // A pattern past the last match variable would never be tested, and a variable there never bound.
  const std::size_t nvars = length(vars);
  std::int64_t position = 1;
  for (const Rule* r : each(rules)) {
    if (length(r->patterns) > nvars) error1("too many patterns in rule", position);
    ++position;
  }
  const Sexp* code = compiler.compile_match(vars, rules, globals().match_error_form);
  return {vars, compiler.close_covered_elses(code, nvars, rules)};
}

// ---- Kinds, rules, fallbacks ---------------------------------------------------------------------------

const Symbol* first_pattern_kind(const Rule* r) {
  if (!r->patterns) error("empty pattern list?");
  switch (r->patterns->head->kind) {
    case PatternKind::Literal:
      return sym::literal;
    case PatternKind::Variable:
      return sym::variable;
    case PatternKind::Constructor:
      return sym::constructor;
    case PatternKind::Record:
      return sym::record;
  }
  error(kImpossible);
}

bool compare_first_patterns(const Rule* a, const Rule* b) { return first_pattern_kind(a) == first_pattern_kind(b); }

const Rule* remove_first_pat(const Rule* r) {
  if (!r->patterns) error("remove-first-pat: empty pats?");
  return make_rule(r->patterns->tail, r->body);
}

bool first_literal_eq(const Rule* a, const Rule* b) {
  return sexp_eq(pattern_to_literal(car(a->patterns)), pattern_to_literal(car(b->patterns)));
}

const Sexp* fatbar(const Sexp* e1, const Sexp* e2) {
  const Sexp* fail = globals().fail_form;
  if (e1 == fail) return e2;
  if (e2 == fail) return e1;
  return sexp_list(sexps({sexp_symbol(sym::fatbar), sexp_bool(false), e1, e2}));
}

const Sexp* subst(const Symbol* m, const Pattern* p, const Sexp* body) {
  if (p->kind != PatternKind::Variable) error(kImpossible);
  if (p->sym == sym::underscore) return body;
  return sexp_list(sexps({sexp_symbol(sym::let_subst), sexp_list(sexps({sexp_symbol(p->sym), sexp_symbol(m)})), body}));
}

// ---- Stacks and grouping ---------------------------------------------------------------------------------

const Rule* Stack::pop() {
  if (!items_) error("stack underflow");
  const Rule* r = items_->head;
  items_ = items_->tail;
  return r;
}

const Rule* Stack::top() const {
  if (!items_) error("stack underflow");
  return items_->head;
}

Stack* make_stack() { return arena().make<Stack>(); }

Grouping collect(const Symbol* (*key_of)(const Rule*), RuleList rules) {
  Grouping grouping = nullptr;
  // Beside the alist, so that many keys cost no scan; the alist alone gives the order.
  std::unordered_map<const Symbol*, Stack*> index;
  for (const Rule* r : each(rules)) {
    const Symbol* key = key_of(r);
    auto found = index.find(key);
    if (found == index.end()) {
      Stack* stack = make_stack();
      stack->push(r);
      grouping = alist_entry(key, stack, grouping);
      index.emplace(key, stack);
    } else {
      found->second->push(r);
    }
  }
  return grouping;
}

// ---- The column algorithm ----------------------------------------------------------------------------

const Sexp* MatchCompiler::compile_match(SymbolList vars, RuleList rules, const Sexp* default_) {
  DepthGuard guard;
  if (!vars) return rules ? rules->head->body : default_;
  List<RuleList> groups = pack(rules, compare_first_patterns);
  const Sexp* acc = default_;
  for (RuleList group : each(reverse(groups))) acc = compile_group(vars, group, acc);
  return acc;
}

const Sexp* MatchCompiler::compile_group(SymbolList vars, RuleList rules, const Sexp* default_) {
  const Symbol* k = first_pattern_kind(car(rules));
  if (k == sym::record) return compile_record(vars, rules, default_);
  if (k == sym::constructor) return compile_constructor(vars, rules, default_);
  if (k == sym::variable) return compile_variable(vars, rules, default_);
  if (k == sym::literal) return compile_literal(vars, rules, default_);
  error(kImpossible);
}

namespace {

List<const Symbol*> label_list(const Pattern* p) {
  return map([](const FieldPair* f) { return fieldpair_to_label(f); }, pattern_to_fieldpairs(p));
}

bool same_labels(List<const Symbol*> a, List<const Symbol*> b) {
  for (; a && b; a = a->tail, b = b->tail)
    if (a->head != b->head) return false;
  return !a && !b;
}

}  // namespace

const Sexp* MatchCompiler::compile_record(SymbolList vars, RuleList rules, const Sexp* default_) {
  List<const Symbol*> labels = label_list(car(rules)->patterns->head);
  for (const Rule* r : each(rules->tail)) {
    if (!same_labels(labels, label_list(car(r->patterns))))
      error1("record pattern with different label sigs", rules);
  }
  const Symbol* m = vars->head;
  // A field's variable spelt like a program name would capture it in the bodies: a fresh one instead.
  SymbolList field_vars = map(
      [&](const Symbol* label) {
        std::string name(m->name);
        name += '_';
        name += label->name;
        return program_name_p(name) ? new_match_var() : intern(name);
      },
      labels);
  RuleList new_rules = map(
      [](const Rule* r) {
        PatternList fields = map([](const FieldPair* f) { return fieldpair_to_pattern(f); },
                                 pattern_to_fieldpairs(r->patterns->head));
        ListBuilder<const Pattern*> b;
        for (const Pattern* p : each(fields)) b.push(p);
        return make_rule(b.finish(r->patterns->tail), r->body);
      },
      rules);
  ListBuilder<const Sexp*> bindings;
  {
    SymbolList fv = field_vars;
    for (const Symbol* label : each(labels)) {
      bindings.push(sexp_list(sexps({sexp_symbol(fv->head), sexp_attribute(sexp_symbol(m), label)})));
      fv = fv->tail;
    }
  }
  ListBuilder<const Symbol*> columns;
  for (const Symbol* v : each(field_vars)) columns.push(v);
  const Sexp* body = compile_match(columns.finish(vars->tail), new_rules, default_);
  return sexp_list(sexps({sexp_symbol(sym::let), sexp_list(bindings.finish()), body}));
}

const Sexp* MatchCompiler::compile_constructor(SymbolList vars, RuleList rules, const Sexp* default_) {
  const Globals& g = globals();
  // Set-up.
  List<const Symbol*> datatypes = alist_to_keys(collect(rule_to_constructor_dt, rules));
  if (length(datatypes) != 1) error1("more than one datatype in pattern match", datatypes);
  Grouping by_alt = collect(rule_to_constructor_alt, rules);
  Maybe<const Datatype*> found = alist_lookup(context_.datatypes, rule_to_constructor_dt(car(rules)));
  const Datatype* dt = found ? *found : nullptr;
  const Sexp* else_expr = sexp_eq(default_, g.match_error_form) ? default_ : g.fail_form;
  std::int64_t nalts = 0;
  SexpList clauses = nullptr;

  for (const auto& entry : each(by_alt)) {
    const Symbol* alt = entry.key;
    const Stack* stack = entry.value;
    const std::int64_t arity = dt ? dt->get(alt)->arity
                                  : static_cast<std::int64_t>(length(pattern_to_subs(car(stack->top()->patterns))));
    SymbolList field_vars = nthunk(arity, new_match_var);
    std::vector<bool> wildcard(static_cast<std::size_t>(arity), true);
    ++nalts;
    RuleList rewritten = nullptr;
    for (const Rule* r : each(stack->get())) {
      PatternList subs = pattern_to_subs(car(r->patterns));
      if (static_cast<std::int64_t>(length(subs)) != arity) error1("arity mismatch in variant pattern", rules);
      ListBuilder<const Pattern*> b;
      for (const Pattern* p : each(subs)) b.push(p);
      rewritten = cons(make_rule(b.finish(r->patterns->tail), r->body), rewritten);
      std::size_t i = 0;
      for (const Pattern* p : each(subs)) {
        if (!(p->kind == PatternKind::Variable && p->sym == sym::underscore)) wildcard[i] = false;
        ++i;
      }
    }
    ListBuilder<const Sexp*> head;
    head.push(sexp_constructor(sym::nil, alt));
    {
      std::size_t i = 0;
      for (const Symbol* v : each(field_vars)) head.push(sexp_symbol(wildcard[i++] ? sym::underscore : v));
    }
    ListBuilder<const Symbol*> columns;
    for (const Symbol* v : each(field_vars)) columns.push(v);
    const Sexp* body = compile_match(columns.finish(vars->tail), rewritten, else_expr);
    clauses = cons(sexp_list(sexps({sexp_list(head.finish()), body})), clauses);
  }
  if (dt && nalts < dt->get_nalts()) {
    // Only the run's own form says that no rule takes the value; a program's lookalike is a rule body.
    if (else_expr == g.match_error_form) wrote_match_error_ = true;
    clauses = cons(sexp_list(sexps({sexp_symbol(sym::else_), else_expr})), clauses);
  }

  ListBuilder<const Sexp*> form;
  form.push(sexp_symbol(sym::vcase));
  if (dt) form.push(sexp_symbol(dt->name));
  form.push(sexp_symbol(vars->head));
  const Sexp* vcase = sexp_list(form.finish(reverse(clauses)));
  if (default_ == g.match_error_form) return vcase;
  return fatbar(vcase, default_);
}

namespace {

// The code of a covered match without the run's (%match-error #f): nothing reaches it. Only the column
// algorithm's own forms are walked; rule bodies are left as they are. `covered` says that a (%fail #f)
// here leads only to such an else. A literal chain's fatbar over it becomes its test's THEN (the test,
// an eq? or string=? on a match variable, has no effect), and a fail that belonged to that fatbar is
// unreachable too: an if failing so becomes its THEN, and a case else so becomes the covered form.
// Forms on the way to a change are rebuilt; the built ones are not changed.
class CoveredElses {
 public:
  explicit CoveredElses(const std::unordered_set<const Sexp*>& bodies) : bodies_(bodies) {}

  const Sexp* close(const Sexp* x, bool covered) {
    DepthGuard guard;
    if (bodies_.count(x) || !x->is(SexpKind::List) || !x->items || !x->items->head->is(SexpKind::Symbol)) return x;
    const Symbol* head = x->items->head->sym;
    std::vector<const Sexp*> items;
    for (const Sexp* item : each(x->items)) items.push_back(item);
    const Globals& g = globals();
    if (head == sym::fatbar && items.size() == 4) {
      if (items[3] == g.match_error_form) {
        const Sexp* test = items[2];
        if (test->is(SexpKind::List) && length(test->items) == 4 && test->items->head->is_symbol(sym::if_))
          return close(nth(test->items, 2), true);
        return x;
      }
      return rebuilt(x, items, {{2, close(items[2], false)}, {3, close(items[3], covered)}});
    }
    if (head == sym::if_ && items.size() == 4) {
      if (covered && items[3] == g.fail_form) return close(items[2], true);
      return rebuilt(x, items, {{2, close(items[2], covered)}});
    }
    if (head == sym::vcase) {
      std::vector<std::pair<std::size_t, const Sexp*>> changes;
      for (std::size_t i = 1; i < items.size(); ++i) {
        const Sexp* clause = items[i];
        if (!clause->is(SexpKind::List) || length(clause->items) != 2) continue;
        const Sexp* body = clause->items->tail->head;
        const Sexp* closed = body;
        if (clause->items->head->is_symbol(sym::else_)) {
          if (body == g.match_error_form || (covered && body == g.fail_form)) closed = g.covered_match_error_form;
        } else {
          closed = close(body, covered);
        }
        if (closed != body) changes.push_back({i, sexp_list(sexps({clause->items->head, closed}))});
      }
      return rebuilt(x, items, changes);
    }
    if ((head == sym::let || head == sym::let_subst) && items.size() == 3)
      return rebuilt(x, items, {{2, close(items[2], covered)}});
    return x;
  }

 private:
  // x itself when no item changes.
  static const Sexp* rebuilt(const Sexp* x, std::vector<const Sexp*>& items,
                             const std::vector<std::pair<std::size_t, const Sexp*>>& changes) {
    bool changed = false;
    for (const auto& [i, item] : changes) {
      if (items[i] != item) changed = true;
      items[i] = item;
    }
    if (!changed) return x;
    ListBuilder<const Sexp*> b;
    for (const Sexp* item : items) b.push(item);
    return sexp_list(b.finish());
  }

  const std::unordered_set<const Sexp*>& bodies_;
};

}  // namespace

const Sexp* MatchCompiler::close_covered_elses(const Sexp* code, std::size_t ncolumns, RuleList rules) {
  // Most matches write no such else and pay nothing here.
  if (!wrote_match_error_ || !rules_cover_every_value(context_, ncolumns, rules)) return code;
  std::unordered_set<const Sexp*> bodies;
  for (const Rule* r : each(rules)) bodies.insert(r->body);
  return CoveredElses(bodies).close(code, false);
}

const Sexp* MatchCompiler::compile_variable(SymbolList vars, RuleList rules, const Sexp* default_) {
  const Symbol* m = vars->head;
  RuleList new_rules = map(
      [&](const Rule* r) { return make_rule(r->patterns->tail, subst(m, r->patterns->head, r->body)); }, rules);
  return compile_match(vars->tail, new_rules, default_);
}

const Sexp* MatchCompiler::compile_literal(SymbolList vars, RuleList rules, const Sexp* default_) {
  const Globals& g = globals();
  List<RuleList> runs = pack(rules, first_literal_eq);
  // A vector literal is a static object that no run-time value is, so it could never match; and when
  // one literal heads two runs, the earlier run must stay the one tried first.
  bool repeated = false;
  {
    std::unordered_map<std::size_t, std::vector<const Sexp*>> seen;
    for (RuleList run : each(runs)) {
      const Sexp* lit = pattern_to_literal(car(run)->patterns->head);
      if (lit->is(SexpKind::Vector)) error1("vector literal in pattern", lit);
      if (repeated) continue;
      std::vector<const Sexp*>& bucket = seen[literal_hash(lit)];
      for (const Sexp* other : bucket)
        if (sexp_eq(other, lit)) repeated = true;
      bucket.push_back(lit);
    }
  }
  std::vector<const Sexp*> tests;
  for (RuleList run : each(runs)) {
    const Sexp* lit = pattern_to_literal(car(run)->patterns->head);
    const Symbol* op = lit->is(SexpKind::String) ? sym::string_eq : sym::eq_p;
    const Sexp* then = compile_match(vars->tail, map(remove_first_pat, run), g.fail_form);
    const Sexp* quoted = sexp_list(sexps({sexp_symbol(sym::quote), lit}));
    const Sexp* test = sexp_list(sexps({sexp_symbol(op), sexp_symbol(vars->head), quoted}));
    tests.push_back(sexp_list(sexps({sexp_symbol(sym::if_), test, then, g.fail_form})));
  }
  const Sexp* result = default_;
  if (default_ == g.match_error_form) wrote_match_error_ = true;
  if (repeated) {
    for (auto it = tests.rbegin(); it != tests.rend(); ++it) result = fatbar(*it, result);
  } else {
    for (const Sexp* t : tests) result = fatbar(t, result);
  }
  return result;
}

}  // namespace ombrel
