;; Records: fixed positions, a field found at run time, and set!.
(define (get-b r) r.b)
(define (main)
  (let ((p {a=1 b=2})
        (q {b=30 c=4}))
    (set! p.a 10)
    (list p.a (get-b p) (get-b q) q.c)))
(main)
