;; The maybe type and association lists keyed by identity.

(datatype maybe (:yes 'a) (:no))
(datatype alist (:nil) (:entry 'a 'b (alist 'a 'b)))

(define (alist/lookup al key)
  (match al with
    (alist:nil) -> (maybe:no)
    (alist:entry k v rest) -> (if (eq? k key) (maybe:yes v) (alist/lookup rest key))))

(define (alist/get al key message)
  (match (alist/lookup al key) with
    (maybe:yes v) -> v
    (maybe:no) -> (error1 message key)))

(define (alist/iterate p al)
  (match al with
    (alist:nil) -> #u
    (alist:entry k v rest) -> (begin (p k v) (alist/iterate p rest))))

(define (alist->keys al)
  (match al with
    (alist:nil) -> (list)
    (alist:entry k _ rest) -> (list:cons k (alist->keys rest))))

(define (alist/length al)
  (match al with
    (alist:nil) -> 0
    (alist:entry _ _ rest) -> (+ 1 (alist/length rest))))
