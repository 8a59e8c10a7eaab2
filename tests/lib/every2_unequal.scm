(include "lib/core.scm")
(every2? = (list 1 2) (list 1 2 3))
