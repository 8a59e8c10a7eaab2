;; Strings, vectors and symbols made while collections run: every object made after a heap reservation
;; must hold its bytes and slots after the objects it was made from have moved.
(include "lib/core.scm")
(define (show x) (print x) (newline))
(define (churn i acc)
  (if (= i 0)
      acc
      (let ((s (int->string i)))
        (let ((t (string-concat (list s "-" (substring "abcdef" 1 4) (char->string #\z)))))
          (let ((v (list->vector (string->list t))))
            (let ((u (zero-terminate (list->string (map id (string->list t))))))
              (churn (- i 1)
                     (if (and (string=? (substring u 0 (- (string-length u) 1)) t)
                              (= (vector-length v) (string-length t))
                              (eq? v[(- (vector-length v) 1)] #\z)
                              (= (string-find "-bcd" t) (string-length s)))
                         acc
                         (list:cons i acc)))))))))
(show (churn 120000 (list)))
(define words (map (lambda (i) (string-concat (list "w" (int->string i)))) (range 50000)))
(define syms (map string->symbol words))
(show (every2? (lambda (w s) (eq? (string->symbol (string-concat (list w))) s)) words syms))
(show (string-length (string-join words ",")))
(show (length (string-split (string-join words ",") #\,)))
