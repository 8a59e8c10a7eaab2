; flags: -c
;; A case naming a label the program builds nowhere, here a misspelling of one it does build, is refused
;; with the label's name.
(define (f x) (vcase x ((:a) 1) ((:b) 2)))
(f (:a))
