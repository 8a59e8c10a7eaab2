;; Both labels reach the case.
(include "lib/core.scm")
(define (check e) (if e (:ok 1) (:err 0)))
(define (f x) (vcase x ((:ok t) (+ t 100)) ((:err n) (+ n 7))))
(print (f (check #t)))
(newline)
(print (f (check #f)))
(newline)
