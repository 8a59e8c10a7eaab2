#include "front/sexp_print.h"

#include <limits>
#include <string_view>
#include <vector>

#include "core/depth_guard.h"

namespace ombrel {

namespace {

// The walk stops adding text once `out` holds `max` characters, so a cut text costs no more than its
// length however large the expression is (a shared structure can stand for more text than memory
// holds). repr passes no limit.
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

void put(std::string& out, std::size_t max, std::string_view text) {
  if (out.size() < max) out.append(text.substr(0, max - out.size()));
}

void put_repr(std::string& out, const Sexp* s, std::size_t max);

void put_field(std::string& out, const Field* f, std::size_t max) {
  if (f->name == sym::ellipsis) {
    put(out, max, "...");
    return;
  }
  put(out, max, f->name->name);
  put(out, max, "=");
  put_repr(out, f->value, max);
}

void put_items(std::string& out, SexpList items, std::size_t max) {
  for (bool first = true; items && out.size() < max; items = items->tail, first = false) {
    if (!first) put(out, max, " ");
    put_repr(out, items->head, max);
  }
}

// Appends into one buffer rather than joining per level, so deep nesting stays linear.
void put_repr(std::string& out, const Sexp* s, std::size_t max) {
  DepthGuard guard;
  if (out.size() >= max) return;
  switch (s->kind) {
    case SexpKind::List:
      put(out, max, "(");
      put_items(out, s->items, max);
      put(out, max, ")");
      return;
    case SexpKind::Symbol:
      put(out, max, s->sym->name);
      return;
    case SexpKind::String:
      put(out, max, "\"");
      put(out, max, s->text);
      put(out, max, "\"");
      return;
    case SexpKind::Char: {
      const char c[3] = {'#', '\\', static_cast<char>(s->number & 255)};
      put(out, max, std::string_view(c, 3));
      return;
    }
    case SexpKind::Bool:
      put(out, max, s->number ? "#t" : "#f");
      return;
    case SexpKind::Int:
      put(out, max, std::to_string(s->number));
      return;
    case SexpKind::Undefined:
      put(out, max, "#u");
      return;
    case SexpKind::Vector:
      put(out, max, "#(");
      put_items(out, s->items, max);
      put(out, max, ")");
      return;
    case SexpKind::Record:
      put(out, max, "{");
      for (FieldList f = s->fields; f && out.size() < max; f = f->tail) {
        if (f != s->fields) put(out, max, " ");
        put_field(out, f->head, max);
      }
      put(out, max, "}");
      return;
    case SexpKind::Constructor:
      if (s->sym != sym::nil) put(out, max, s->sym->name);
      put(out, max, ":");
      put(out, max, s->sym2->name);
      return;
    case SexpKind::Attribute: {
      // a.b.c nests to the left, as deep as the chain is long: taken in a loop.
      std::vector<const Symbol*> names;
      const Sexp* x = s;
      for (; x->is(SexpKind::Attribute); x = x->object) names.push_back(x->sym);
      put_repr(out, x, max);
      for (auto n = names.rbegin(); n != names.rend() && out.size() < max; ++n) {
        put(out, max, ".");
        put(out, max, (*n)->name);
      }
      return;
    }
  }
}

std::int64_t decimal_length(std::int64_t n) {
  std::uint64_t u = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  std::int64_t len = n < 0 ? 2 : 1;
  while (u >= 10) {
    u /= 10;
    ++len;
  }
  return len;
}

std::int64_t name_length(const Symbol* s) { return static_cast<std::int64_t>(s->name.size()); }

constexpr std::int64_t kLineWidth = 80;
constexpr std::int64_t kUnlimited = std::numeric_limits<std::int64_t>::max();

// The width of repr's text, except that the walk stops once it reaches `limit`: the result is exact
// below the limit and some value >= limit otherwise. The brackets count before the elements and every
// element adds at least one, so the limit shrinks at each level and the test for one line visits few
// nodes however large or deep the expression is.
std::int64_t size_up_to(const Sexp* s, std::int64_t limit);

std::int64_t field_size_up_to(const Field* f, std::int64_t limit) {
  if (f->name == sym::ellipsis) return 3;
  return name_length(f->name) + 1 + size_up_to(f->value, limit);
}

// `base` is the width of the brackets.
std::int64_t items_size_up_to(SexpList items, std::int64_t base, std::int64_t limit) {
  std::int64_t w = base;
  for (; items && w < limit; items = items->tail) w += 1 + size_up_to(items->head, limit - w);
  return w;
}

std::int64_t size_up_to(const Sexp* s, std::int64_t limit) {
  DepthGuard guard;
  switch (s->kind) {
    case SexpKind::List:
      return s->items ? items_size_up_to(s->items, 1, limit) : 2;
    case SexpKind::Vector:
      return s->items ? items_size_up_to(s->items, 2, limit) : 3;
    case SexpKind::Record: {
      std::int64_t w = 1;
      for (FieldList f = s->fields; f && w < limit; f = f->tail) w += 1 + field_size_up_to(f->head, limit - w);
      return s->fields ? w : 2;
    }
    case SexpKind::Symbol:
      return name_length(s->sym);
    case SexpKind::String:
      return static_cast<std::int64_t>(s->text.size()) + 2;
    case SexpKind::Char:
      return 3;  // "#\" and one byte
    case SexpKind::Bool:
    case SexpKind::Undefined:
      return 2;
    case SexpKind::Int:
      return decimal_length(s->number);
    case SexpKind::Constructor:
      return (s->sym == sym::nil ? 0 : name_length(s->sym)) + 1 + name_length(s->sym2);
    case SexpKind::Attribute: {
      // The chain in a loop, as in put_repr.
      std::int64_t w = 0;
      const Sexp* x = s;
      for (; x->is(SexpKind::Attribute) && w < limit; x = x->object) w += 1 + name_length(x->sym);
      return x->is(SexpKind::Attribute) ? w : w + size_up_to(x, limit - w);
    }
  }
  return 0;
}

}  // namespace

std::string repr(const Sexp* s) {
  std::string out;
  put_repr(out, s, kNoLimit);
  return out;
}

std::string repr_up_to(const Sexp* s, std::size_t max_chars) {
  std::string out;
  // One character past the bound tells a text that ends there from one that goes on.
  put_repr(out, s, max_chars == kNoLimit ? kNoLimit : max_chars + 1);
  if (out.size() > max_chars) {
    out.resize(max_chars);
    out += "...";
  }
  return out;
}

std::string repr_field(const Field* f) {
  std::string out;
  put_field(out, f, kNoLimit);
  return out;
}

void indent(Console& console, std::int64_t levels) {
  for (; levels > 0; --levels) console.write("  ");
}

std::int64_t pp_size(const Sexp* s) { return size_up_to(s, kUnlimited); }

std::int64_t pp_size_field(const Field* f) { return field_size_up_to(f, kUnlimited); }

void pp(Console& console, std::int64_t depth, const Sexp* s) {
  DepthGuard guard;
  if (size_up_to(s, kLineWidth) < kLineWidth || !s->is(SexpKind::List)) {
    console.write(repr(s));
    return;
  }
  console.write("(");
  pp(console, depth, s->items->head);
  for (SexpList l = s->items->tail; l; l = l->tail) {
    console.write("\n");
    indent(console, depth + 1);
    pp(console, depth + 1, l->head);
  }
  console.write(")");
}

}  // namespace ombrel
