;; An assigned pattern variable is bound by a let of its own, whose scope the lets inside respect as
;; they do a pattern variable's.
(define (before l)
  (match l with
    () -> 0
    (h . t) -> (begin (set! h (%%cexp (int -> int) "%0*2" h)) (let ((h (%%cexp (int -> int) "%0+1" h))) h))))
(define (inside l)
  (match l with
    () -> 0
    (h . t) -> (let ((h (%%cexp (int -> int) "%0+1" h))) (set! h (%%cexp (int -> int) "%0*2" h)) h)))
;; h is assigned, y is not: both stay in scope up to their own bindings.
(define (mixed l z)
  (match l z with
    () _ -> 0
    (h . t) y -> (begin (set! h (%%cexp (int -> int) "%0*2" h))
                        (let ((a h) (h (%%cexp (int int -> int) "%0+%1" h y)) (y h) (c y))
                          (%%cexp (int int int int -> int) "%0*1000+%1*100+%2*10+%3" a h y c)))))
(list (before (list 5)) (inside (list 5)) (mixed (list 2) 3))
