;; Definitions that nothing uses still run their inits when those may have an effect, in program order:
;; the C expressions print and the assignment shows in the result. The unused function is dropped.
(define count 0)
(define first-note (%%cexp (int -> int) "(fputs(\"first \", stdout), %0)" 1))
(define bump (set! count (%%cexp (int -> int) "%0 + 1" count)))
(define (never) (%%cexp (-> int) "(fputs(\"never \", stdout), 0)"))
(define second-note (%%cexp (int -> int) "(fputs(\"second \", stdout), %0)" count))
count
