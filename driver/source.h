// Naming the outputs after the source path, and reading the source and the macro prelude into one
// program S-expression.
#pragma once
#include <string_view>

#include "core/console.h"
#include "core/sexp.h"
#include "state/context.h"

namespace ombrel {

// The path without its final ".scm"; any other ending ends the run with "find-base" and the path.
std::string_view find_base(std::string_view path);

// The base name followed by ".c": the C file is written beside the source.
std::string_view c_file_name(std::string_view base);

// Reads the source file, then the prelude named in the context, and answers one list form holding the
// prelude's forms followed by the source's (the source is read first, so its "reading file" line comes
// first).
const Sexp* read_program(Console& console, const Context& context, std::string_view source_path);

}  // namespace ombrel
