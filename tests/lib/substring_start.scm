(include "lib/core.scm")
(substring "abc" 2 1)
