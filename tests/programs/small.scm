(define (fact n) (if (eq? n 0) 1 (fact n)))
(fact 5)
