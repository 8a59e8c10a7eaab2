;; Names the match compiler makes never capture the program's own. Each name below is spelt like the
;; one the counter would reach at that point of the program, were program names not skipped.
(define (add a b) (%%cexp (int int -> int) "%0+%1" a b))
(define (mul100 a) (%%cexp (int -> int) "%0*100" a))
(define (cons-five l) (list:cons 5 l))
;; A formal spelt like the subject's variable.
(define (formal m0) (match (list 5) with () -> 0 (h . t) -> (add (mul100 h) m0)))
;; A let name spelt like the subject's variable.
(define (let-name) (let ((m3 7)) (match (list 5) with () -> 0 (h . t) -> (add (mul100 h) m3))))
;; A global spelt like the subject's variable.
(define m6 7)
(define (global l) (match (cons-five l) with () -> 0 (h . t) -> (add (mul100 h) m6)))
;; A clause definition's formal spelt like a global.
(define m9 7)
(define clauses (h . t) -> (add (mul100 h) m9) () -> 0)
;; A formal spelt like a cons field's variable.
(define (field m12 l) (match l with () -> 0 (h . t) -> (add (mul100 h) m12)))
;; A formal spelt like a record field's variable, flat and nested.
(define (record p p_x) (match p with {x=a} -> (add (mul100 a) p_x)))
(define (nested p p_x) (match p with {x={y=b}} -> (add (mul100 b) p_x)))
;; The second match of a function: its subject's variable is spelt like the formal.
(define (second m15 l)
  (match (cons-five l) with () -> 0 _ -> 1)
  (match (cons-five l) with () -> 0 (h . t) -> (add (mul100 h) m15)))
;; A computed method object, bound to a variable of the counter.
(define (obj) {o={get=(lambda (self x) (add (mul100 self.v) x))} v=5})
(define (method m18) ((obj)::get m18))
(list (formal 7) (let-name) (global (list:nil)) (clauses (list 5)) (field 7 (list 5)) (record {x=5} 7)
      (nested {x={y=5}} 7) (second 7 (list:nil)) (method 7))
