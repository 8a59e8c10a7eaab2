(include "lib/core.scm")
(slice (list 'a 'b 'c 'd) 2 5)
