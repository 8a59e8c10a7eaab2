// Strings as the passes make and compare them: bytes with no encoding, NULs allowed. Every string these
// operations make is new and lives in the run's arena, so it can go into lists and tables; an operation
// that may answer its argument itself says so.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/list.h"
#include "core/print.h"

namespace ombrel {

// Slot d holds the digit for the value d.
inline constexpr std::string_view hex_digits = "0123456789abcdef";

// The end - start bytes from start on. Positions outside 0 <= start <= end <= length are a fatal error.
std::string_view substring(std::string_view s, std::int64_t start, std::int64_t end);
// The low eight bits of the code.
std::string_view char_to_string(Char c);
std::string_view string_concat(List<std::string_view> strings);
std::string_view string_join(List<std::string_view> strings, std::string_view sep);
// One more segment than there are occurrences of c; empty segments included.
List<std::string_view> string_split(std::string_view s, Char c);
// Sign of the bytewise unsigned comparison; a proper prefix sorts first (-1), the longer string after (1).
std::int64_t string_compare(std::string_view a, std::string_view b);
bool string_lt(std::string_view a, std::string_view b);
// Position of the first occurrence, -1 when there is none; the empty needle is found at 0.
std::int64_t string_find(std::string_view needle, std::string_view haystack);
// s itself when its last byte is NUL, else a copy with a NUL added.
std::string_view zero_terminate(std::string_view s);

// Each character contributes the low eight bits of its code.
std::string_view list_to_string(List<Char> chars);
List<Char> string_to_list(std::string_view s);
// Exact for every integer, the most negative included.
std::string_view int_to_string(std::int64_t n);
std::string_view int_to_hex_string(std::int64_t n);
// s itself when longer than width (never cut); otherwise width bytes, the blanks before s when `right`.
std::string_view pad(std::int64_t width, std::string_view s, bool right);
// Centred, the odd blank after s.
std::string_view cpad(std::int64_t width, std::string_view s);
std::string_view copy_cstring(const char* p);

}  // namespace ombrel
