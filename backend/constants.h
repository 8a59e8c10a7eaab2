// The constants of the C file: immediate words, C string literals, and the section before the program
// body that defines every literal-pool entry as a static object (strings, symbols, and arrays of words
// in the heap format), then the vector zolt_internal_symbols and the list of the vector constants.
#pragma once
#include <cstdint>
#include <string_view>

#include "nodes/node.h"
#include "state/context.h"
#include "state/output_file.h"

namespace ombrel {

// The word of an integer (2n + 1, in 64 bits), a character ((code << 8) | 2), the undefined value or a
// boolean. Any other literal ends the run with "expected immediate literal ".
std::int64_t encode_immediate(const Literal* literal);

// The octal digits of n >= 0, most significant first; empty for 0.
std::string_view int_to_oct_string(std::int64_t n);
// The text between the quotes of a C string literal holding exactly the bytes of s. Octal escapes have
// three digits, so a digit after one is never read into it. Bytes 127 to 255 end the run with "unable to
// oct-encode character".
std::string_view escape_string(std::string_view s);

// Header word of a constructor object with n fields of alternative x. A header whose type code would
// not fit its byte ends the run with "too many alternatives" and the alternative's name.
std::string_view uohead(std::int64_t n, const Symbol* datatype, const Symbol* alternative, std::int64_t x);

// Every pool entry oldest first, at level 0 (it dedents first), then zolt_internal_symbols, then, when
// the pool holds a vector of one slot or more (nested ones included), "#define ZOLT_CONSTANT_VECTORS "
// their count and "zolt_int zolt_constant_vectors[ZOLT_CONSTANT_VECTORS] = {" their addresses, as
// "UPTR(i,p)" joined by ", ", "};": the collector takes their slots as roots. Then an indent. A string
// inside a constant is found by the literal object that holds it, which is the very entry the pool got
// for it, never by its text. Lines written before a failure stay in the file.
void emit_constructed(OutputFile& out, const Context& context);

// "zolt_int zolt_internal_symbols[] = {(m<<8)|TC_VECTOR, " the symbol objects oldest first "};", then
// the writer's indent.
void emit_internal_symbols(OutputFile& out, const Context& context);

}  // namespace ombrel
