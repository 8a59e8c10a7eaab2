;; Mutual tail calls: even and odd over 100001.
(define (even? n) (if (%%cexp (int int -> bool) "%0 == %1" n 0) #t (odd? (%%cexp (int -> int) "%0 - 1" n))))
(define (odd? n) (if (%%cexp (int int -> bool) "%0 == %1" n 0) #f (even? (%%cexp (int -> int) "%0 - 1" n))))
(odd? 100001)
