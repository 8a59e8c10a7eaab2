// Tables in the tests read like the forms they stand for: the text goes through the compiler's reader.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/console.h"
#include "core/sexp.h"
#include "front/reader.h"

namespace ombrel::test {

// The form that `text` reads as. A text that reads as more or fewer forms is a mistake in the test:
// (f x).y, for one, reads as two.
inline const Sexp* sx(std::string_view text) {
  Console console;
  SexpList forms = read_string(console, text);
  if (!forms || forms->tail) throw std::invalid_argument("test text is not one form: " + std::string(text));
  return forms->head;
}

}  // namespace ombrel::test
