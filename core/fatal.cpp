/*
 * Throws each failure as a FatalError and formats one as preface, optional message, then the
 * object's text.
 */
#include "core/fatal.h"

namespace ombrel {

void error(Printed x) { throw FatalError{{}, false, std::move(x), {}}; }

void error1(std::string_view message, Printed x) {
  throw FatalError{std::string(message), true, std::move(x), {}};
}

void error1_after(std::string preface, std::string_view message, Printed x) {
  throw FatalError{std::string(message), true, std::move(x), std::move(preface)};
}

std::string fatal_report(const FatalError& e) {
  std::string s = e.preface;
  // Tests the flag, not the text, so an empty error1 message still gets its line.
  if (e.has_message) {
    s += '\n';
    s += e.message;
    s += ' ';
  }
  s += "\n***\nRuntime Error, halting: ";
  s += e.object.text;
  s += '\n';
  return s;
}

}  // namespace ombrel
