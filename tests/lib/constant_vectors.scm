; also with -O
;; Heap values stored into vector constants survive collections: the collector takes every slot of the
;; program's vector literals as a root and updates it, and the literals stay shared and eq?.
(include "lib/core.scm")
(define (show x) (print x) (newline))

;; 600 rounds of 100,001 words, more than two spaces of 25,000,000 words: two collections at least.
(define (churn n)
  (define (loop n last) (if (= n 0) last (loop (- n 1) (make-vector 100000 n)[0])))
  (loop n 0))

(define names #("nobody" "nobody"))
(define lists #(() ()))
(define nested #(#("a") #("b" "c")))
(define quoted '(#("x") #("y")))
(define inner nested[1])

;; The literal is one object however often the function runs: a table of what it was given.
(define (remember i s)
  (let ((table #(() () ())))
    (set! table[i] (list:cons s table[i]))
    table))

(define alice (string-concat (list "al" "ice")))
(set! names[0] alice)
(set! names[1] alice)
(set! lists[0] (list (string-concat (list "b" "ob")) (string-concat (list "c" "ay"))))
(set! inner[0] (string-concat (list "de" "ep")))
(set! nested[0] (list->vector (list (string-concat (list "he" "ap")))))
(set! (car quoted)[0] (string-concat (list "qu" "oted")))
(set! (car (cdr quoted))[0] alice)
(remember 0 (string-concat (list "on" "e")))
(churn 600)
(remember 0 (string-concat (list "tw" "o")))
(remember 2 (string-concat (list "thr" "ee")))
(churn 600)

(show names)
(show lists)
(show nested)
(show quoted)
(show (remember 1 "four"))
(show (list (eq? names[0] names[1]) (eq? names[0] (car (cdr quoted))[0]) (eq? inner nested[1])
            (eq? (remember 0 "five") (remember 1 "six"))))
