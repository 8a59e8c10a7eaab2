(define len () -> 0 (h . t) -> (+ 1 (len t)))
(len (list 1 2))
