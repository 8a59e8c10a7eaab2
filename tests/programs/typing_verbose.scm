; a typed program with -v: the listing after typing, then the CPS stand-in
(define (twice f x) (f (f x)))
(define (inc n) (%%cexp (int -> int) "%0+1" n))
(twice inc 1)
