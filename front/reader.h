// The S-expression reader: source text to S-expressions.
#pragma once
#include <string_view>

#include "core/console.h"
#include "core/sexp.h"

namespace ombrel {

// Reads every form of the file at `path`, splicing in place the forms of each top-level include form,
// depth first. Prints "reading file " and the quoted path for every file it opens.
SexpList read_file(Console& console, std::string_view path);

// Reads every form of `text` as read_file reads a file's contents (include forms are spliced too).
SexpList read_string(Console& console, std::string_view text);

}  // namespace ombrel
