; flags: -c
; a recursive identity bound by the definitions is generalised: used at int and at string
(define (id x) (if (eq? 1 1) x (id x)))
(id 1)
(id "s")
