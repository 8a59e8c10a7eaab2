;; The optimiser folds (check #f) to (:err 0), so nothing builds (:ok ...) any more; the case still
;; names it, and no value reaches that alternative.
(include "lib/core.scm")
(define (check e) (if e (:ok 1) (:err 0)))
(define (f x) (vcase x ((:ok t) (+ t 100)) ((:err n) (+ n 7))))
(print (f (check #f)))
(newline)
