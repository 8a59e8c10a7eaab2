;; A C expression whose signature's result is a type variable yields its word as it stands, in its own
;; body and in every inlined copy, whatever type the copy's node gets (a ^-named function is never
;; inlined). A concrete result keeps its wrap.
(include "lib/core.scm")
(define (show x) (print x) (newline))
(define (vref v i) (%%cexp ((vector 'a) int -> 'a) "((zolt_vector *) %0)->val[%1]" v i))
(define (^vref v i) (%%cexp ((vector 'a) int -> 'a) "((zolt_vector *) %0)->val[%1]" v i))
(define (ident x) (%%cexp ('a -> 'a) "%0" x))
(define (^ident x) (%%cexp ('a -> 'a) "%0" x))
(define v (list->vector (list 10 20 30)))
(show (list (vref v 1) (^vref v 1) (ident 7) (+ (ident 1) (ident 2))))
(show (list (ident #f) (ident #t)))

(define (first v) (%%cexp ((vector 'a) -> 'a) "((zolt_vector *) %0)->val[0]" v))
(define (^first v) (%%cexp ((vector 'a) -> 'a) "((zolt_vector *) %0)->val[0]" v))
(define ints (list->vector (list 5 6)))
(define bools (list->vector (list #f #t)))
(define chars (list->vector (list #\q #\r)))
(define lists (list->vector (list (list 1 2 3) (list))))
(show (list (first ints) (^first ints) (+ (first ints) 1) (+ (^first ints) 1)))
(show (list (first bools) (^first bools) (not (first bools)) (not (^first bools))))
(show (list (if (first bools) 1 2) (if (^first bools) 1 2)))
(show (list (first chars) (^first chars)))
(show (list (char->int (first chars)) (char->int (^first chars))))
(show (list (first lists) (^first lists)))
(show (list (length (first lists)) (length (^first lists))))

(show (list (* (ident 6) (- (ident 10) (ident 3))) (* (^ident 6) (- (^ident 10) (^ident 3)))))
(show (list (if (ident #f) 1 2) (if (ident #t) 1 2) (if (^ident #f) 1 2) (if (^ident #t) 1 2)))

(define (twice n) (%%cexp (int -> int) "%0 * 2" n))
(define (^twice n) (%%cexp (int -> int) "%0 * 2" n))
(show (list (twice 21) (^twice 21) (+ (twice 1) (^twice 1))))
