(include "lib/core.scm")
(print (string-ref "ab" 1))
(string-ref "ab" 2)
