;; The subject x is its own match variable: a stands for the formal x, not for the 5 bound inside.
(define (f x) (match x with a -> (let ((x 5)) a)))
(f 1)
