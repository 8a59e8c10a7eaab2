// Character classes and digit tables: what the reader (and the driver and the name mangler, for their
// own classes) asks of a character. A class test is one table read; both kinds of table are constants.
#pragma once
#include <cstddef>
#include <string_view>

namespace ombrel {

// A set of byte codes. Any other character value, the end-of-file character above all, is in no class:
// callers such as the record-literal reader ask about it and rely on the answer false.
struct CharClass {
  bool table[256] = {};

  constexpr bool in_class_p(int ch) const { return ch >= 0 && ch < 256 && table[ch]; }
  constexpr bool operator()(int ch) const { return in_class_p(ch); }
};

// The class of the bytes of `chars` (a byte listed twice is harmless).
constexpr CharClass char_class(std::string_view chars) {
  CharClass c;
  for (char ch : chars) c.table[static_cast<unsigned char>(ch)] = true;
  return c;
}

// Digit values by character: -1 for a character that is not a digit of the table (any value outside
// the bytes included).
struct DigitTable {
  signed char value[256];

  constexpr int lookup(int ch) const { return ch >= 0 && ch < 256 ? value[ch] : -1; }
};

namespace reader_chars_detail {
constexpr DigitTable digit_table(std::string_view digits, std::string_view more_digits = {}) {
  DigitTable t{};
  for (int i = 0; i < 256; ++i) t.value[i] = -1;
  for (std::size_t d = 0; d < digits.size(); ++d) t.value[static_cast<unsigned char>(digits[d])] = static_cast<signed char>(d);
  for (std::size_t d = 0; d < more_digits.size(); ++d)
    t.value[static_cast<unsigned char>(more_digits[d])] = static_cast<signed char>(digits.size() - more_digits.size() + d);
  return t;
}
}  // namespace reader_chars_detail

// 0-9, a-f and A-F (both cases give 10..15).
inline constexpr DigitTable hex_digit_values = reader_chars_detail::digit_table("0123456789abcdef", "ABCDEF");
inline constexpr DigitTable dec_digit_values = reader_chars_detail::digit_table("0123456789");
inline constexpr DigitTable oct_digit_values = reader_chars_detail::digit_table("01234567");

inline constexpr CharClass whitespace_p = char_class(" \t\n\r");
// The whitespace characters and the syntax characters: a token ends before one of these.
inline constexpr CharClass delimiter_p = char_class(" \t\n\r()[]{}:");
inline constexpr CharClass digit_p = char_class("0123456789");
// The characters of a record field name (the reader also takes "." there).
inline constexpr CharClass name_char_p =
    char_class("-abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

}  // namespace ombrel
