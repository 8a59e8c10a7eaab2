// S-expressions as display text: one line (repr) or pretty-printed over several lines (pp). Nothing
// reads this text back, so strings are not escaped and characters are not named.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/console.h"
#include "core/sexp.h"

namespace ombrel {

// The one-line text; no width or depth limit.
std::string repr(const Sexp* s);
// repr's text when it has at most max_chars characters, else its first max_chars followed by "...".
// Only that much is built, so it is safe on any expression, one sharing its parts included.
std::string repr_up_to(const Sexp* s, std::size_t max_chars);
// "..." for the open-record marker, else name "=" repr(value).
std::string repr_field(const Field* f);

// Writes two blanks per level, no newline.
void indent(Console& console, std::int64_t levels);

// The length of repr's text, computed without building it.
std::int64_t pp_size(const Sexp* s);
std::int64_t pp_size_field(const Field* f);

// Writes s on one line when narrower than 80 characters; otherwise a list is broken one element per
// line, the further elements indented at depth + 1. No newline after the last character.
void pp(Console& console, std::int64_t depth, const Sexp* s);

}  // namespace ombrel
