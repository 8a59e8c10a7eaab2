;; f has been called on the common prefix before the mismatch is reported with the pair of the rests.
(include "lib/core.scm")
(map2 (lambda (a b) (print a) (+ a b)) (list 1 2 3) (list 10 20))
