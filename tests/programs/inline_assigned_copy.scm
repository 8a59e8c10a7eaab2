; a copy assigning its own binder: the binder is let-bound in the next copy
(define (g) (f 5))
(define (f a) ((lambda (b) (set! b 1) b) a))
(g)
