/*
 * Makes and compares byte strings for the passes. An operation that builds a string works out its
 * size first, takes that many bytes from the current run's arena through fresh, and fills them in
 * place, so a Session must be current. Results are views with explicit lengths and carry no
 * terminator unless zero_terminate adds one. Copies skip empty views, whose data pointer may be
 * null.
 */
#include "core/strings.h"

#include <cstring>

#include "core/fatal.h"
#include "core/lists.h"

namespace ombrel {
namespace {

// A new string of n bytes for the caller to fill.
char* fresh(std::size_t n) { return static_cast<char*>(arena().allocate(n ? n : 1, 1)); }

std::string_view copy_of(std::string_view s) {
  char* p = fresh(s.size());
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  return {p, s.size()};
}

// Digits of the magnitude, most significant first, with a '-' for negative n. The magnitude is taken
// unsigned so the most negative value needs no special case.
std::string_view digits(std::int64_t n, unsigned base) {
  // The digit loop writes nothing for zero, so zero is answered here.
  if (n == 0) return char_to_string(Char{'0'});
  std::uint64_t m = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  // Base 2, the longest case, needs 64 digits and a sign.
  char buf[72];
  char* end = buf + sizeof buf;
  char* p = end;
  // Fills the buffer backwards, since the remainders come lowest digit first: -255 in base 16
  // stores f, f and then the sign, giving -ff.
  for (; m != 0; m /= base) *--p = hex_digits[m % base];
  if (n < 0) *--p = '-';
  return copy_of({p, static_cast<std::size_t>(end - p)});
}

}  // namespace

std::string_view substring(std::string_view s, std::int64_t start, std::int64_t end) {
  // Together the tests also rule out a negative end, so the unsigned conversions below keep their
  // values.
  if (start < 0 || start > end || end > static_cast<std::int64_t>(s.size()))
    error1("substring: range out of bounds", Pair<std::int64_t, std::int64_t>{start, end});
  return copy_of(s.substr(start, end - start));
}

std::string_view char_to_string(Char c) {
  char* p = fresh(1);
  p[0] = static_cast<char>(c.code & 255);
  return {p, 1};
}

std::string_view string_concat(List<std::string_view> strings) {
  std::size_t total = 0;
  for (auto s : each(strings)) total += s.size();
  char* p = fresh(total);
  std::size_t at = 0;
  for (auto s : each(strings)) {
    if (!s.empty()) std::memcpy(p + at, s.data(), s.size());
    at += s.size();
  }
  return {p, total};
}

std::string_view string_join(List<std::string_view> strings, std::string_view sep) {
  if (sep.empty()) return string_concat(strings);
  List<std::string_view> acc = nullptr;
  // Builds the joined sequence backwards and reverses it once. A separator goes in only when
  // another string follows, so a single string gets none.
  for (auto l = strings; l; l = l->tail) {
    acc = cons(l->head, acc);
    if (l->tail) acc = cons(sep, acc);
  }
  return string_concat(reverse_onto(acc, List<std::string_view>{}));
}

List<std::string_view> string_split(std::string_view s, Char c) {
  ListBuilder<std::string_view> b;
  std::size_t j = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Compares the whole code, not its low byte, so a code outside 0 to 255 such as kEofChar
    // matches nothing.
    if (static_cast<unsigned char>(s[i]) == c.code) {
      b.push(copy_of(s.substr(j, i - j)));
      j = i + 1;
    }
  }
  // The last segment is pushed even when empty: "a," gives "a" and "", and an empty s gives one
  // empty segment. After a final separator j equals s.size(), which substr still accepts.
  b.push(copy_of(s.substr(j)));
  return b.finish();
}

std::int64_t string_compare(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  if (n != 0) {
    int r = std::memcmp(a.data(), b.data(), n);
    // This is memcmp's own value, so callers may rely on its sign but not on its being -1 or 1.
    if (r != 0) return r;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool string_lt(std::string_view a, std::string_view b) { return string_compare(a, b) < 0; }

std::int64_t string_find(std::string_view needle, std::string_view haystack) {
  if (needle.size() > haystack.size()) return -1;
  std::size_t at = haystack.find(needle);
  return at == std::string_view::npos ? -1 : static_cast<std::int64_t>(at);
}

std::string_view zero_terminate(std::string_view s) {
  // Only the last byte counts; a NUL further in does not stop the copy. The result's size includes
  // the terminator, so "ab" comes back with size 3.
  if (!s.empty() && s.back() == '\0') return s;
  char* p = fresh(s.size() + 1);
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return {p, s.size() + 1};
}

std::string_view list_to_string(List<Char> chars) {
  const std::size_t n = length(chars);
  char* p = fresh(n);
  std::size_t i = 0;
  for (Char c : each(chars)) p[i++] = static_cast<char>(c.code & 255);
  return {p, n};
}

List<Char> string_to_list(std::string_view s) {
  List<Char> l = nullptr;
  // Walking from the back lets cons build the list in order without a reversal. The cast keeps
  // codes in 0 to 255 where char is signed.
  for (std::size_t i = s.size(); i > 0; --i) l = cons(Char{static_cast<unsigned char>(s[i - 1])}, l);
  return l;
}

std::string_view int_to_string(std::int64_t n) { return digits(n, 10); }
std::string_view int_to_hex_string(std::int64_t n) { return digits(n, 16); }

std::string_view pad(std::int64_t width, std::string_view s, bool right) {
  const std::int64_t len = static_cast<std::int64_t>(s.size());
  // Also catches a negative width, which must not reach the unsigned conversions below.
  if (len > width) return s;
  const std::size_t blanks = static_cast<std::size_t>(width - len);
  char* p = fresh(static_cast<std::size_t>(width));
  char* text = right ? p + blanks : p;
  std::memset(right ? p : p + s.size(), ' ', blanks);
  if (!s.empty()) std::memcpy(text, s.data(), s.size());
  return {p, static_cast<std::size_t>(width)};
}

std::string_view cpad(std::int64_t width, std::string_view s) {
  const std::int64_t len = static_cast<std::int64_t>(s.size());
  const std::int64_t left = (width - len) / 2;
  // Pads on the left first, then fills up to width on the right: width 6 and length 3 give left =
  // 1, so one blank before and two after. When s is longer than width, the outer pad returns its
  // text uncut.
  return pad(width, pad(len + left, s, true), false);
}

std::string_view copy_cstring(const char* p) { return copy_of({p, std::strlen(p)}); }

}  // namespace ombrel
