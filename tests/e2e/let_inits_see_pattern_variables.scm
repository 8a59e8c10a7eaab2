;; A pattern variable stays in scope in the inits of a let that binds its name again, up to that name's
;; own binding; from there on the let's binding is meant. No name here is assigned (see
;; let_inits_assigned_pattern_variables).
(define (subject b y) (match y with b -> (let ((b (%%cexp (int -> int) "%0 * 10" b))) b)))
(define (field l) (match l with () -> 0 (h . t) -> (let ((h (%%cexp (int -> int) "%0+1" h))) h)))
(define (several l)
  (match l with
    () -> 0
    (h . t) -> (let ((a h) (h (%%cexp (int -> int) "%0+1" h)) (c h)) (%%cexp (int int int -> int) "%0*100+%1*10+%2" a h c))))
(list (subject 1 2) (field (list 5)) (several (list 5)))
