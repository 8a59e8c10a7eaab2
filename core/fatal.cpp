#include "core/fatal.h"

namespace ombrel {

void error(Printed x) { throw FatalError{{}, false, std::move(x)}; }

void error1(std::string_view message, Printed x) {
  throw FatalError{std::string(message), true, std::move(x)};
}

std::string fatal_report(const FatalError& e) {
  std::string s;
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
