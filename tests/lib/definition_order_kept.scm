;; Reads of later values that are not certain to run before those values are set compile as before:
;; each prints what the values hold once defined.
(include "lib/core.scm")

;; Read only inside a function that a top-level expression calls, after every definition ran.
(define (total) (fold (lambda (x acc) (+ x acc)) 0 items))

;; A closure stored in a list, called later.
(define thunks (list (lambda () (length items)) (lambda () limit)))

;; A read in an arm that is not taken.
(define guarded (if (= (length thunks) 0) limit 0))

;; Mutual recursion, with the recursive calls in the arms.
(define (even? n) (if (= n 0) #t (odd? (- n 1))))
(define (odd? n) (if (= n 0) #f (even? (- n 1))))
(define parity (even? 10))

;; A function's own definitions reading an outer value defined later in the file.
(define (scaled)
  (define factor (* limit 2))
  (define (times x) (* x factor))
  (map times items))

(define items (list 1 2 3))
(define limit 10)

(define (main)
  (print (total))
  (newline)
  (print ((car thunks)))
  (newline)
  (print ((car (cdr thunks))))
  (newline)
  (print guarded)
  (newline)
  (print parity)
  (newline)
  (print (scaled))
  (newline))
(main)
