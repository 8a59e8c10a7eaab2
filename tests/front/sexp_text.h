// Test-only: S-expressions from a small text syntax, so tables read like the forms they stand for.
// Lists, symbols, integers, "strings" (no escapes), #t #f #u, #\c, #( vectors ), {a=1 ...} records,
// dt:alt and :alt constructors, a.b and (f x).y attributes. Not the compiler's reader.
#pragma once
#include <cctype>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/list.h"
#include "core/run.h"
#include "core/sexp.h"

namespace ombrel::test {

// Recursive-descent reader over one string, moving a single cursor forward. read() takes exactly
// one form through element(), which picks the syntax from the next characters and calls itself
// through items() for nested lists and vectors. Malformed text that it detects throws
// std::runtime_error. The text is held as a view, so it must outlive the reader.
class SexpText {
 public:
  explicit SexpText(std::string_view text) : s_(text) {}

  const Sexp* read() {
    const Sexp* x = element();
    skip();
    if (i_ != s_.size()) throw std::runtime_error("trailing text in test S-expression");
    return x;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;

  void skip() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }
  // Dots, colons, = and # do not end a token, so a.b, option:some and #t each arrive whole and are
  // taken apart in element().
  bool delimiter(char c) const { return std::isspace(static_cast<unsigned char>(c)) || c == '(' || c == ')' || c == '{' || c == '}' || c == '"'; }

  std::string_view token(bool field_name = false) {
    std::size_t start = i_;
    while (i_ < s_.size() && !delimiter(s_[i_]) && !(field_name && s_[i_] == '=')) ++i_;
    // A stray closing bracket or the end of input gives an empty token; throwing here also keeps
    // the callers' loops from spinning in place.
    if (start == i_) throw std::runtime_error("bad test S-expression");
    return s_.substr(start, i_ - start);
  }

  // Expects the opening bracket to be consumed already, and consumes the closing one itself.
  SexpList items(char close) {
    ListBuilder<const Sexp*> b;
    for (skip(); !at(close); skip()) {
      if (i_ >= s_.size()) throw std::runtime_error("unclosed test S-expression");
      b.push(element());
    }
    ++i_;
    return b.finish();
  }

  const Sexp* attributes(const Sexp* x) {
    while (at('.')) {
      ++i_;
      x = sexp_attribute(x, intern(token()));
    }
    return x;
  }

  const Sexp* element() {
    skip();
    if (at('(')) {
      ++i_;
      return attributes(sexp_list(items(')')));
    }
    if (at('"')) {
      std::size_t end = s_.find('"', i_ + 1);
      const Sexp* x = sexp_string(s_.substr(i_ + 1, end - i_ - 1));
      i_ = end + 1;
      return x;
    }
    if (at('{')) {
      ++i_;
      ListBuilder<const Field*> b;
      for (skip(); !at('}'); skip()) {
        std::string_view name = token(true);
        // An ellipsis takes no = and no value; it becomes a field named by the ellipsis symbol,
        // holding false.
        if (name == "...") {
          b.push(field_t(sym::ellipsis, sexp_bool(false)));
          continue;
        }
        if (!at('=')) throw std::runtime_error("field without =");
        ++i_;
        b.push(field_t(intern(name), element()));
      }
      ++i_;
      return sexp_record(b.finish());
    }
    // Tested before token(), which would stop at the bracket and return a bare #.
    if (s_.substr(i_, 2) == "#(") {
      i_ += 2;
      return sexp_vector(items(')'));
    }
    if (s_.substr(i_, 2) == "#\\") {
      const Sexp* x = sexp_char(static_cast<unsigned char>(s_[i_ + 2]));
      // Exactly one character is taken, so a delimiter such as #\( works but a long name does not.
      i_ += 3;
      return x;
    }
    std::string_view t = token();
    if (t == "#t" || t == "#f") return sexp_bool(t == "#t");
    if (t == "#u") return sexp_undefined();
    // A lone - has no digits after the sign and falls through to a symbol.
    std::size_t digits = t[0] == '-' ? 1 : 0;
    if (digits < t.size() && t.find_first_not_of("0123456789", digits) == std::string_view::npos) {
      return sexp_int(std::stoll(std::string(t)));
    }
    if (std::size_t colon = t.find(':'); colon != std::string_view::npos && t.size() > 1) {
      // :some gets nil as its datatype, while option:some gets option.
      const Symbol* dt = colon == 0 ? sym::nil : intern(t.substr(0, colon));
      return sexp_constructor(dt, intern(t.substr(colon + 1)));
    }
    // Tokens made only of dots stay symbols.
    if (t.find_first_not_of('.') != std::string_view::npos && t.find('.') != std::string_view::npos) {
      std::size_t dot = t.find('.');
      const Sexp* x = sexp_symbol(intern(t.substr(0, dot)));
      // Nests to the left: a.b.c becomes attribute c of attribute b of a.
      for (std::size_t at = dot; at != std::string_view::npos;) {
        std::size_t next = t.find('.', at + 1);
        x = sexp_attribute(x, intern(t.substr(at + 1, next == std::string_view::npos ? next : next - at - 1)));
        at = next;
      }
      return x;
    }
    return sexp_symbol(intern(t));
  }
};

inline const Sexp* sx(std::string_view text) { return SexpText(text).read(); }

}  // namespace ombrel::test
