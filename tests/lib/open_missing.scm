;; The reported path is the zero-terminated copy.
(include "lib/core.scm")
(file/open-read "missing.txt")
