; flags: -c
; a let-bound identity is not generalised: its use at string after int is a type error
(let ((id (lambda (x) (if (eq? 1 1) x x))))
  (id 1)
  (id "s"))
