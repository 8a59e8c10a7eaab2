// The runtime's printed form of compiler values: what a fatal report shows and what the end of a run
// prints. Datatype alternatives print as user objects by their number ({u0 ...}), fieldless ones as <uN>.
//
// Internal records of the compiler that no datatype numbering covers print as user objects too, numbered
// by their own documented choice next to the type that prints them.
#pragma once
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/list.h"
#include "core/sexp.h"

namespace ombrel {

inline constexpr int kMaxPrintDepth = 100;

// Character values, distinct from integers for printing.
struct Char {
  int code;
};
// The empty list as a value of its own, and the undefined value.
struct Nil {};
struct Undefined {};
// A fieldless datatype alternative: the immediate <uN>.
struct Tag {
  int alternative;
};
// The library's two-field pair: a record of type number 1.
template <class A, class B>
struct Pair {
  A first;
  B second;
};

class Printer {
 public:
  std::string out;

  void put(std::string_view s) { out.append(s); }
  void put(char c) { out.push_back(c); }
  void integer(std::int64_t n);
  void character(int code);
  // Escapes `"` and unprintable bytes, and cuts after 52 bytes with "...".
  void string(std::string_view s, bool quoted);
};

// dump(p, x, depth): x in the printed form at that nesting depth. Beyond kMaxPrintDepth an object prints
// as "..."; list elements start again at depth 0.
void dump(Printer& p, std::int64_t n, int depth);
inline void dump(Printer& p, int n, int depth) { dump(p, static_cast<std::int64_t>(n), depth); }
void dump(Printer& p, Char c, int depth);
void dump(Printer& p, bool b, int depth);
void dump(Printer& p, Nil, int depth);
void dump(Printer& p, Undefined, int depth);
void dump(Printer& p, Tag t, int depth);
void dump(Printer& p, std::string_view s, int depth);
inline void dump(Printer& p, const char* s, int depth) { dump(p, std::string_view(s), depth); }
inline void dump(Printer& p, const std::string& s, int depth) { dump(p, std::string_view(s), depth); }
void dump(Printer& p, const Symbol* s, int depth);
void dump(Printer& p, const Sexp* s, int depth);
void dump(Printer& p, const Field* f, int depth);
// A pointer without a printer of its own is a compile error; it would otherwise print as a bool.
template <class T>
void dump(Printer& p, T* x, int depth) = delete;

// A user object "{uN f1 f2 ...}" whose fields are printed one level deeper.
template <class... F>
void dump_user_object(Printer& p, int number, int depth, const F&... fields) {
  if (depth > kMaxPrintDepth) return p.put("...");
  p.put("{u");
  p.integer(number);
  p.put(' ');
  bool first = true;
  ((first ? void(first = false) : p.put(' '), dump(p, fields, depth + 1)), ...);
  p.put('}');
}

template <class A, class B>
void dump(Printer& p, const Pair<A, B>& x, int depth) {
  dump_user_object(p, 1, depth, x.first, x.second);
}

// Lists print as (a b c); elements restart at depth 0. Iterative over the spine, so long lists are fine.
template <class T>
void dump(Printer& p, List<T> l, int depth) {
  if (depth > kMaxPrintDepth) return p.put("...");
  if (!l) return p.put("()");
  p.put('(');
  for (bool first = true; l; l = l->tail, first = false) {
    if (!first) p.put(' ');
    dump(p, l->head, 0);
  }
  p.put(')');
}

// A value rendered once, with the exit status its word would give: for an immediate its word's low byte,
// for anything on the heap 1 (an address could end in a zero byte and look like success).
struct Printed {
  std::string text;
  int status = 1;
};

template <class T>
int exit_status_of(const T&) { return 1; }
int exit_status_of(std::int64_t n);
inline int exit_status_of(int n) { return exit_status_of(static_cast<std::int64_t>(n)); }
inline int exit_status_of(Char) { return 2; }
inline int exit_status_of(bool) { return 6; }
inline int exit_status_of(Nil) { return 10; }
inline int exit_status_of(Undefined) { return 14; }
inline int exit_status_of(Tag) { return 22; }
int exit_status_of(const Sexp* s);
template <class T>
int exit_status_of(List<T> l) { return l ? 1 : 10; }

template <class T>
Printed printed(const T& x) {
  Printer p;
  dump(p, x, 0);
  return {std::move(p.out), exit_status_of(x)};
}
inline Printed printed(const Printed& x) { return x; }

template <class T>
std::string to_printed_string(const T& x) {
  Printer p;
  dump(p, x, 0);
  return std::move(p.out);
}

}  // namespace ombrel
