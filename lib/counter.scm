;; A counter hands out consecutive integers; get and inc share one variable.

(define (make-counter n)
  (let ((value n))
    {get=(lambda () value)
     inc=(lambda () (let ((v value)) (set! value (+ v 1)) v))}))
