#include "front/sexp_print.h"

#include <limits>
#include <string_view>

namespace ombrel {

namespace {

void put_repr(std::string& out, const Sexp* s);

void put_field(std::string& out, const Field* f) {
  if (f->name == sym::ellipsis) {
    out += "...";
    return;
  }
  out += f->name->name;
  out += '=';
  put_repr(out, f->value);
}

void put_items(std::string& out, SexpList items) {
  for (bool first = true; items; items = items->tail, first = false) {
    if (!first) out += ' ';
    put_repr(out, items->head);
  }
}

// Appends into one buffer rather than joining per level, so deep nesting stays linear.
void put_repr(std::string& out, const Sexp* s) {
  switch (s->kind) {
    case SexpKind::List:
      out += '(';
      put_items(out, s->items);
      out += ')';
      return;
    case SexpKind::Symbol:
      out += s->sym->name;
      return;
    case SexpKind::String:
      out += '"';
      out += s->text;
      out += '"';
      return;
    case SexpKind::Char:
      out += "#\\";
      out += static_cast<char>(s->number & 255);
      return;
    case SexpKind::Bool:
      out += s->number ? "#t" : "#f";
      return;
    case SexpKind::Int:
      out += std::to_string(s->number);
      return;
    case SexpKind::Undefined:
      out += "#u";
      return;
    case SexpKind::Vector:
      out += "#(";
      put_items(out, s->items);
      out += ')';
      return;
    case SexpKind::Record:
      out += '{';
      for (FieldList f = s->fields; f; f = f->tail) {
        if (f != s->fields) out += ' ';
        put_field(out, f->head);
      }
      out += '}';
      return;
    case SexpKind::Constructor:
      if (s->sym != sym::nil) out += s->sym->name;
      out += ':';
      out += s->sym2->name;
      return;
    case SexpKind::Attribute:
      put_repr(out, s->object);
      out += '.';
      out += s->sym->name;
      return;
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
    case SexpKind::Attribute:
      return size_up_to(s->object, limit) + 1 + name_length(s->sym);
  }
  return 0;
}

}  // namespace

std::string repr(const Sexp* s) {
  std::string out;
  put_repr(out, s);
  return out;
}

std::string repr_field(const Field* f) {
  std::string out;
  put_field(out, f);
  return out;
}

void indent(Console& console, std::int64_t levels) {
  for (; levels > 0; --levels) console.write("  ");
}

std::int64_t pp_size(const Sexp* s) { return size_up_to(s, kUnlimited); }

std::int64_t pp_size_field(const Field* f) { return field_size_up_to(f, kUnlimited); }

void pp(Console& console, std::int64_t depth, const Sexp* s) {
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
