; flags: -c
;; A value definition that reads a later one through a function it calls is refused, with the name as
;; written.
(define (get-b) b)
(define a (get-b))
(define b 41)
a
