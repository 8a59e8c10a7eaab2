// What the C text of the program body needs from types, names and tags: the wrapping of values into
// and out of C expressions, the filling of C-expression templates, function labels, the tag texts of
// datatype alternatives and the record-type guess of field accesses. Pure functions of their arguments
// and of the run's constant tables; an argument text that passes unchanged is returned itself.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/library.h"
#include "state/context.h"
#include "types/type.h"

namespace ombrel {

// The C value a C expression receives for a value of `type` held in the text x. A raw type other than
// (raw string) ends the run with "unknown raw type in %cexp", a type without a C form with "wrap-in:".
std::string_view wrap_in(const Type* type, std::string_view x);
// The C type written as a type: (struct X), (buffer X) or a bare name. Anything else ends the run with
// "malformed ctype" and the printed text of the innermost offending type.
std::string_view ombrel_type_to_c_type(const Type* type);
// The value of `type` made from the C expression x. Never fails.
std::string_view wrap_out(const Type* type, std::string_view x);

// The template with "%d" replaced by args[d] and "%%" by "%". A lone "%" at the end or before a
// non-digit ends the run with "malformed cexp template string"; a hole past the list fails in nth.
std::string_view cexp_subst(std::string_view template_, List<std::string_view> args);

// Only a-z, 0-9 and "_" survive; six characters have word replacements, every other byte becomes "_"
// and its hex code. Not one-to-one ("-" and "_" agree): the renamer's serials keep labels apart.
std::string_view frob_name(std::string_view name);
// "FUN_" and the mangled name.
std::string_view gen_function_label(const Symbol* name);

// The type code of an alternative with fields. Type codes are one byte, so an index that would pass 255
// ends the run with "too many alternatives" and the alternative's name.
std::string_view get_uotag(const Symbol* datatype, const Symbol* alternative, std::int64_t index);
// The immediate of an alternative without fields.
std::string_view get_uitag(const Symbol* datatype, const Symbol* alternative, std::int64_t index);
// The first index whose UOTAG no longer fits in a type code byte.
inline constexpr std::int64_t kFirstOversizedAlternative = 54;

// The label list of the one record type that has every label of the signature ("..." ignored), or
// nothing when none or several do.
Maybe<List<const Symbol*>> guess_record_type(const Context& context, SexpList signature);

}  // namespace ombrel
