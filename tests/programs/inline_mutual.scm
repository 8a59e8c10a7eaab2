; two small functions that call each other: the inliner ends
(define (f x) (g x))
(define (g y) (f y))
(f 1)
