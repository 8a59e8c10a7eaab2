;; A covered match whose last rule tests a literal that no value reaches, in a function that is never
;; called: the function is dropped before the C is written, and so was its match's failure.
(define (never x y) (match x y with _ () -> 1 _ (_ . _) -> 2 0 _ -> 3))
(define (used x) (match x with () -> 0 (_ . _) -> 1))
(list (used (list)) (used (list 4)))
