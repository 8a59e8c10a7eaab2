(include "lib/core.scm")
(print (/ 6 3))
(mod 5 0)
