(include "lib/core.scm")
(car (list))
