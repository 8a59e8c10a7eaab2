;; error of a string: the header, the string quoted; the status is an address byte.
(include "lib/core.scm")
(error "abc")
