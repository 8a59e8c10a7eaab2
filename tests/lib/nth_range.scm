(include "lib/core.scm")
(print (nth (list 'a 'b 'c) 2))
(nth (list 'a 'b 'c) -1)
