/*
 * Turns compiler values into printed text and an exit status. The dump overloads append to the
 * Printer's out, and composite values go through dump_user_object, which calls dump again for the
 * fields one level deeper. Past kMaxPrintDepth the overloads for plain values write only dots,
 * while those for Sexp and Field leave that test to what they call.
 */
#include "core/print.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>

#include "core/depth_guard.h"

namespace ombrel {

void Printer::integer(std::int64_t n) {
  char buf[24];
  int len = std::snprintf(buf, sizeof buf, "%" PRId64, n);
  out.append(buf, len);
}

void Printer::character(int code) {
  // Tested on the full code because the switch sees only the low byte: 257 & 255 is 1, which would
  // print as an ordinary character.
  if (code == kEofChar) return put("#\\eof");
  switch (code & 255) {
    case 0: return put("#\\nul");
    case 9: return put("#\\tab");
    case 10: return put("#\\newline");
    case 13: return put("#\\return");
    case 32: return put("#\\space");
    default:
      put("#\\");
      put(static_cast<char>(code & 255));
  }
}

void Printer::string(std::string_view s, bool quoted) {
  if (quoted) put('"');
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b == '"') {
      put("\\\"");
    } else if (std::isprint(b)) {
      put(static_cast<char>(b));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\0x%02x", b);
      put(buf);
    }
    // Checked after byte i is written, so bytes 0 to 51 appear before the cut, and a string of
    // exactly 52 bytes gets the dots too. An escaped byte counts as one.
    if (i > 50) {
      put("...");
      break;
    }
  }
  if (quoted) put('"');
}

void dump(Printer& p, std::int64_t n, int depth) {
  if (depth > kMaxPrintDepth) return p.put("...");
  p.integer(n);
}
void dump(Printer& p, Char c, int depth) {
  if (depth > kMaxPrintDepth) return p.put("...");
  p.character(c.code);
}
void dump(Printer& p, bool b, int depth) {
  if (depth > kMaxPrintDepth) return p.put("...");
  p.put(b ? "#t" : "#f");
}
void dump(Printer& p, Nil, int depth) { p.put(depth > kMaxPrintDepth ? "..." : "()"); }
void dump(Printer& p, Undefined, int depth) { p.put(depth > kMaxPrintDepth ? "..." : "#u"); }
void dump(Printer& p, Tag t, int depth) {
  if (depth > kMaxPrintDepth) return p.put("...");
  p.put("<u");
  p.integer(t.alternative);
  p.put('>');
}
void dump(Printer& p, std::string_view s, int depth) {
  if (depth > kMaxPrintDepth) return p.put("...");
  p.string(s, true);
}
void dump(Printer& p, const Symbol* s, int depth) {
  if (depth > kMaxPrintDepth) return p.put("...");
  p.string(s->name, false);
}

void dump(Printer& p, const Sexp* s, int depth) {
  // List elements restart at depth 0, so nested lists are printed as deep as they go.
  DepthGuard guard;
  // The enumerator's value is the printed number, so renumbering SexpKind changes the output: an
  // Int holding 7 prints as {u5 7}.
  const int n = static_cast<int>(s->kind);
  switch (s->kind) {
    case SexpKind::List:
    case SexpKind::Vector:
      return dump_user_object(p, n, depth, s->items);
    case SexpKind::Symbol:
      return dump_user_object(p, n, depth, s->sym);
    case SexpKind::String:
      return dump_user_object(p, n, depth, s->text);
    case SexpKind::Char:
      return dump_user_object(p, n, depth, Char{static_cast<int>(s->number)});
    case SexpKind::Bool:
      // The comparison yields a bool and so selects the #t or #f overload; the bare number would
      // print as an integer.
      return dump_user_object(p, n, depth, s->number != 0);
    case SexpKind::Int:
      return dump_user_object(p, n, depth, s->number);
    case SexpKind::Undefined:
      return dump(p, Tag{n}, depth);
    case SexpKind::Record:
      return dump_user_object(p, n, depth, s->fields);
    case SexpKind::Constructor:
      return dump_user_object(p, n, depth, s->sym, s->sym2);
    case SexpKind::Attribute:
      return dump_user_object(p, n, depth, s->object, s->sym);
  }
}

void dump(Printer& p, const Field* f, int depth) { dump_user_object(p, 0, depth, f->name, f->value); }

int exit_status_of(std::int64_t n) {
  // Shifted as unsigned so that large and negative values wrap. The low bit is set, so the result
  // is never 0: 0 gives 1, 3 gives 7, and 128 gives 257 & 255 = 1.
  return static_cast<int>((static_cast<std::uint64_t>(n) << 1 | 1) & 255);
}
int exit_status_of(const Sexp* s) { return s->kind == SexpKind::Undefined ? 22 : 1; }

}  // namespace ombrel
