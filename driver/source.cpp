/*
 * Derives the output names from the source path and builds the single list form that the passes
 * start from. The result of find_base is the input of c_file_name.
 */
#include "driver/source.h"

#include "core/fatal.h"
#include "core/library.h"
#include "front/reader.h"

namespace ombrel {

std::string_view find_base(std::string_view path) {
  // Just the last part is dropped and the other dots are put back: lib/a.b.scm gives lib/a.b.
  List<std::string_view> parts = string_split(path, Char{'.'});
  if (string_compare(last(parts), "scm") != 0) error1("find-base", path);
  return string_join(slice(parts, 0, static_cast<std::int64_t>(length(parts)) - 1), ".");
}

std::string_view c_file_name(std::string_view base) {
  return string_concat(cons(base, cons(std::string_view(".c"), List<std::string_view>{nullptr})));
}

const Sexp* read_program(Console& console, const Context& context, std::string_view source_path) {
  SexpList source = read_file(console, source_path);
  SexpList prelude = read_file(console, context.prelude_path);
  // The prelude's cells are copied in front; the source's list is shared.
  SexpList forms = foldr([](const Sexp* form, SexpList rest) { return cons(form, rest); }, source, prelude);
  return sexp_list(forms);
}

}  // namespace ombrel
