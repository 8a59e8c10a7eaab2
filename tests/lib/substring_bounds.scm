;; end is checked against length + 1 first.
(include "lib/core.scm")
(print-string (substring "abc" 1 3))
(substring "abc" 1 5)
