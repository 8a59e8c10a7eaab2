// The S-expression reader: source text to S-expressions.
#pragma once
#include <functional>
#include <string_view>

#include "core/console.h"
#include "core/sexp.h"

namespace ombrel {

// Reads every form of the file at `path`, splicing in place the forms of each top-level include form,
// depth first. Prints "reading file " and the quoted path for every file it opens. A file that includes
// itself, directly or through others, ends the run with "include cycle" and its path.
SexpList read_file(Console& console, std::string_view path);

// Reads every form of `text` as read_file reads a file's contents (include forms are spliced too).
SexpList read_string(Console& console, std::string_view text);

// The reader over any character source: read_char returns the next character code (0..255), and
// kEofChar at every call once the input is exhausted.
SexpList reader(Console& console, const std::function<int()>& read_char);

}  // namespace ombrel
