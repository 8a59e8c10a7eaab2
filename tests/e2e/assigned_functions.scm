;; A name assigned after its definition: each call runs the function the name holds then.
(define (id x) x)
(define (seven x) 7)
(define (eight x) 8)
(define (nine x) 9)
(define (ten n) 10)
;; A global alias, assigned inside a function that runs before the call.
(define kept id)
(define (change) (set! kept seven))
;; A function bound by its definition, assigned afterwards.
(define (direct x) x)
;; A chain whose middle link is assigned before the last link reads it.
(define b id)
(define (change-b) (set! b nine) 0)
(define x (change-b))
(define c b)
;; A local alias.
(define (local)
  (define k id)
  (set! k seven)
  (k 6))
;; A loop that assigns itself before its tail call.
(define (loop n)
  (if (%%cexp (int int -> bool) "%0 == %1" n 0)
      0
      (begin (set! loop ten) (loop (%%cexp (int -> int) "%0 - 1" n)))))
(change)
(set! direct eight)
(list (kept 1) (direct 2) x (c 3) (local) (loop 5))
