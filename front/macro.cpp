/*
 * Matches a macro use against clause patterns and builds the expansion from the template of the
 * first clause that fits. Matching answers yes or no; a second walk then collects an environment
 * of two-element lists, (name form) for a symbol and (names repetitions) for an ellipsis, and
 * expansion looks template symbols up there. Macro::apply joins these steps and takes a shortcut,
 * the splice, when a trailing variable can hand over the use's own list cells. The binding walk
 * relies on a successful match, so it has to come second.
 */
#include "front/macro.h"

#include <string_view>

#include "core/depth_guard.h"
#include "core/fatal.h"
#include "core/print.h"
#include "front/sexp_equal.h"
#include "front/sexp_print.h"

namespace ombrel {

namespace {

SexpList list2(const Sexp* a, const Sexp* b) { return cons(a, cons(b, SexpList{nullptr})); }

// The rest of a list is exactly "x ...".
bool is_ellipsis_tail(SexpList l) {
  return l && l->tail && !l->tail->tail && l->tail->head->is_symbol(sym::ellipsis);
}

bool is_pair(const Sexp* s) {
  return s->is(SexpKind::List) && s->items && s->items->tail && !s->items->tail->tail;
}

// A pattern symbol that matches any form at all.
bool plain_variable_p(const Sexp* p) {
  return p->is(SexpKind::Symbol) && p->sym != sym::ellipsis && (p->sym->name.empty() || p->sym->name.front() != '<');
}

void collect_bindings(const Sexp* pattern, const Sexp* form, ListBuilder<const Sexp*>& out);

// Pattern (a x ...) with forms (1 2 3) gives (a 1) and ((x) (((x 2)) ((x 3)))): the ellipsis entry
// is keyed by a list of names and holds one small environment per repetition.
void collect_list_bindings(SexpList patterns, SexpList forms, ListBuilder<const Sexp*>& out) {
  for (; patterns; patterns = patterns->tail, forms = forms->tail) {
    if (is_ellipsis_tail(patterns)) {
      const Sexp* x = patterns->head;
      ListBuilder<const Sexp*> repetitions;
      for (; forms; forms = forms->tail) repetitions.push(sexp_list(get_bindings(x, forms->head)));
      // This entry is added even when no forms are left. Its repetition list is then empty, and
      // the template's ellipsis expands to nothing.
      out.push(sexp_list(list2(sexp_list(get_ellipsis_nestings(x)), sexp_list(repetitions.finish()))));
      return;
    }
    if (!forms) return;
    collect_bindings(patterns->head, forms->head, out);
  }
}

void collect_bindings(const Sexp* pattern, const Sexp* form, ListBuilder<const Sexp*>& out) {
  DepthGuard guard;
  if (pattern->is(SexpKind::Symbol)) {
    // Keyword symbols are bound too: <else> is bound to the symbol else, so a template that writes
    // <else> produces else.
    out.push(sexp_list(list2(pattern, form)));
  } else if (pattern->is(SexpKind::List) && form->is(SexpKind::List)) {
    collect_list_bindings(pattern->items, form->items, out);
  }
}

// Ordinary sublists are flattened, while an ellipsis adds one level of nesting: (a (b c) d ...)
// gives (a b c (d)). These levels are what intersect_p later compares.
void collect_nestings(const Sexp* element, ListBuilder<const Sexp*>& out) {
  DepthGuard guard;
  if (element->is(SexpKind::Symbol)) {
    out.push(element);
    return;
  }
  if (!element->is(SexpKind::List)) return;
  for (SexpList l = element->items; l; l = l->tail) {
    if (is_ellipsis_tail(l)) {
      out.push(sexp_list(get_ellipsis_nestings(l->head)));
      return;
    }
    collect_nestings(l->head, out);
  }
}

}  // namespace

bool matches_pattern_p(const Sexp* pattern, const Sexp* form) {
  DepthGuard guard;
  switch (pattern->kind) {
    case SexpKind::List:
      return form->is(SexpKind::List) && matches_list_p(pattern->items, form->items);
    case SexpKind::Symbol: {
      std::string_view n = pattern->sym->name;
      // A name without a leading "<" matches any form. With "<" but no closing ">" it matches any
      // symbol, and <else> matches the symbol else alone.
      if (n.empty() || n.front() != '<') return true;
      if (!form->is(SexpKind::Symbol)) return false;
      if (n.back() != '>') return true;
      // The name starts with "<" and ends with ">", so it has at least two characters and the
      // subtraction cannot wrap around.
      return n.substr(1, n.size() - 2) == form->sym->name;
    }
    default:
      return sexp_eq(pattern, form);
  }
}

bool matches_list_p(SexpList patterns, SexpList forms) {
  for (;; patterns = patterns->tail, forms = forms->tail) {
    // Without a closing ellipsis, both lists must end together.
    if (!patterns) return !forms;
    if (is_ellipsis_tail(patterns)) {
      // A plain variable matches every form; walking them all would make each step of a macro that
      // recurses on its own rest cost the rest's length.
      if (plain_variable_p(patterns->head)) return true;
      // A keyword or a list under the ellipsis can refuse a form, so each one is tested; having no
      // forms left is a match.
      for (; forms; forms = forms->tail) {
        if (!matches_pattern_p(patterns->head, forms->head)) return false;
      }
      return true;
    }
    if (!forms || !matches_pattern_p(patterns->head, forms->head)) return false;
  }
}

SexpList get_bindings(const Sexp* pattern, const Sexp* form) {
  ListBuilder<const Sexp*> out;
  collect_bindings(pattern, form, out);
  return out.finish();
}

SexpList get_ellipsis_nestings(const Sexp* element) {
  ListBuilder<const Sexp*> out;
  collect_nestings(element, out);
  return out.finish();
}

// Two trees meet when they share a symbol at the same nesting level: (x) meets (x y), but not
// ((x)) and not the bare symbol x. This keeps a plain binding, whose key is a symbol, from being
// taken for an ellipsis binding.
bool intersect_p(const Sexp* a, const Sexp* b) {
  DepthGuard guard;
  if (a->is(SexpKind::Symbol) && b->is(SexpKind::Symbol)) return a->sym == b->sym;
  if (!a->is(SexpKind::List) || !b->is(SexpKind::List)) return false;
  for (SexpList x = a->items; x; x = x->tail) {
    for (SexpList y = b->items; y; y = y->tail) {
      if (intersect_p(x->head, y->head)) return true;
    }
  }
  return false;
}

// The first entry that shares a name wins, so bindings placed in front hide those behind them.
// With no such entry the answer is an empty list, which means zero repetitions.
const Sexp* ellipsis_sub_envs(SexpList skeleton, SexpList environment) {
  const Sexp* wanted = sexp_list(skeleton);
  for (; environment; environment = environment->tail) {
    const Sexp* binding = environment->head;
    if (!is_pair(binding)) error("unexpected args to ellipsis-sub-envs");
    if (intersect_p(wanted, binding->items->head)) return binding->items->tail->head;
  }
  return sexp_list(nullptr);
}

// The cells of the first list are copied and the second becomes the shared tail, so the outer
// environment is never changed.
SexpList sexp_append(const Sexp* a, SexpList b) {
  if (!a->is(SexpKind::List)) error("expected list");
  ListBuilder<const Sexp*> out;
  for (SexpList l = a->items; l; l = l->tail) out.push(l->head);
  return out.finish(b);
}

namespace {

// A pattern "(p ... x ...)" whose last variable x is used in the template only as "x ..." at the end
// of lists: each such list ends with the use's own forms for x, shared rather than rebuilt. The
// environment then leaves out x's binding, which no other lookup in that template reaches.
struct Splice {
  const Symbol* var;
  SexpList forms;
};

const Sexp* expand_pattern_with(const Sexp* templ, SexpList environment, const Splice* splice);

SexpList expand_list_with(SexpList templates, SexpList environment, const Splice* splice) {
  ListBuilder<const Sexp*> out;
  while (templates) {
    const Sexp* t = templates->head;
    if (templates->tail && templates->tail->head->is_symbol(sym::ellipsis)) {
      // This test must precede the lookup: the environment has no entry for the spliced variable,
      // and the lookup would answer zero repetitions.
      if (splice && t->is_symbol(splice->var) && !templates->tail->tail) return out.finish(splice->forms);
      const Sexp* repetitions = ellipsis_sub_envs(get_ellipsis_nestings(t), environment);
      if (!repetitions->is(SexpKind::List)) error1("expected sexp:list", repetitions);
      for (SexpList r = repetitions->items; r; r = r->tail) {
        // Each repetition's bindings go in front of the outer ones, so outer variables stay
        // visible inside. With x bound to 1 and then 2, (f x) ... under a bound f repeats f both
        // times.
        out.push(expand_pattern_with(t, sexp_append(r->head, environment), splice));
      }
      // Both the element and its ellipsis are passed over. Unlike in a pattern, more elements may
      // follow.
      templates = templates->tail->tail;
    } else {
      out.push(expand_pattern_with(t, environment, splice));
      templates = templates->tail;
    }
  }
  return out.finish();
}

const Sexp* expand_pattern_with(const Sexp* templ, SexpList environment, const Splice* splice) {
  DepthGuard guard;
  if (templ->is(SexpKind::List)) return sexp_list(expand_list_with(templ->items, environment, splice));
  if (!templ->is(SexpKind::Symbol)) return templ;
  for (; environment; environment = environment->tail) {
    const Sexp* binding = environment->head;
    // An ellipsis entry has a list as its key, so a bare symbol never finds it.
    if (is_pair(binding) && binding->items->head->is_symbol(templ->sym)) return binding->items->tail->head;
  }
  // An unbound symbol stands for itself, which is how names such as a called function pass from
  // the template into the expansion.
  return templ;
}

// How often `s` occurs in `x`, and how many of those are "s ..." ending a list.
void count_uses(const Sexp* x, const Symbol* s, std::int64_t& all, std::int64_t& spliced) {
  DepthGuard guard;
  if (x->is_symbol(s)) ++all;
  if (!x->is(SexpKind::List)) return;
  for (SexpList l = x->items; l; l = l->tail) {
    if (is_ellipsis_tail(l) && l->head->is_symbol(s)) ++spliced;
    count_uses(l->head, s, all, spliced);
  }
}

// The splice for a clause and a use its pattern matches, when the clause has the shape for one.
bool find_splice(const MacroClause* c, const Sexp* use, Splice& out, ListBuilder<const Sexp*>& prefix) {
  if (!c->pattern->is(SexpKind::List)) return false;
  SexpList p = c->pattern->items;
  SexpList forms = use->items;
  // The use has already matched, so it has at least as many forms as the pattern has elements
  // before the ellipsis. The prefix may be filled even when the answer is false; the caller then
  // discards it.
  for (; p && !is_ellipsis_tail(p); p = p->tail, forms = forms->tail) prefix.push(p->head);
  if (!p || !plain_variable_p(p->head)) return false;
  const Symbol* x = p->head->sym;
  std::int64_t in_pattern = 0, in_template = 0, spliced = 0, unused = 0;
  count_uses(c->pattern, x, in_pattern, unused);
  count_uses(c->templ, x, in_template, spliced);
  // The variable must occur once in the pattern, and each template use must be a trailing "x ...".
  // For x, (begin x ...) counts 1 and 1 and qualifies; ((f x) ...) counts 1 and 0 and does not.
  if (in_pattern != 1 || in_template != spliced) return false;
  out = Splice{x, forms};
  return true;
}

}  // namespace

const Sexp* expand_pattern(const Sexp* templ, SexpList environment) {
  return expand_pattern_with(templ, environment, nullptr);
}

SexpList expand_list(SexpList templates, SexpList environment) {
  return expand_list_with(templates, environment, nullptr);
}

const MacroClause* macro_clause(const Sexp* pattern, const Sexp* templ) {
  return arena().make<MacroClause>(pattern, templ);
}

namespace {
thread_local std::int64_t expansion_depth = 0;

// A use can share its parts (an expansion that doubles its argument at each step), so the text in a
// report is built only as far as the printed string can show, with room to spare.
constexpr std::size_t kUseTextChars = 4000;
}  // namespace

ExpansionDepth::ExpansionDepth(const Sexp* use) {
  // The check comes before the increment because no destructor runs for an object whose
  // constructor did not finish. A refused use thus leaves the count as it was.
  if (expansion_depth >= kMaxExpansionDepth) error1("macro expansion too deep", repr_up_to(use, kUseTextChars));
  ++expansion_depth;
}

ExpansionDepth::~ExpansionDepth() { --expansion_depth; }

std::int64_t ExpansionDepth::current() { return expansion_depth; }

const Sexp* Macro::apply(const Sexp* use) const {
  // Clauses are tried in list order, so a specific clause has to stand before a general one that
  // also matches.
  for (const MacroClause* c : each(clauses)) {
    if (!matches_pattern_p(c->pattern, use)) continue;
    Splice splice;
    ListBuilder<const Sexp*> prefix;
    if (find_splice(c, use, splice, prefix)) {
      ListBuilder<const Sexp*> environment;
      // The prefix is shorter than the use when the ellipsis has forms to take. The walk stops at
      // the end of the prefix, and the remaining forms reach the expansion through the splice.
      collect_list_bindings(prefix.finish(), use->items, environment);
      return expand_pattern_with(c->templ, environment.finish(), &splice);
    }
    return expand_pattern(c->templ, get_bindings(c->pattern, use));
  }
  error1("no matching clause for macro", repr_up_to(use, kUseTextChars));
}

// Each clause ends with a newline and a tab, so the next clause or the closing parenthesis starts
// indented.
void Macro::unread_macro(Console& console) const {
  console << "(macro <" << to_printed_string(name) << ">\n\t";
  for (const MacroClause* c : each(clauses)) {
    pp(console, 0, c->pattern);
    console << " ";
    pp(console, 0, c->templ);
    console << "\n\t";
  }
  console << ")\n";
}

const Macro* make_macro(const Symbol* name, MacroClauseList clauses) {
  return arena().make<Macro>(name, clauses);
}

}  // namespace ombrel
