(define (f x) (let_subst (a x) (let-splat ((x 5)) a)))
(f 1)
