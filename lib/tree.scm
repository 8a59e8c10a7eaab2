;; The persistent red-black tree. The ordering is passed to every operation that compares keys and
;; is called at most twice per node, the new key first.

(datatype tree
  (:red (tree 'a 'b) (tree 'a 'b) 'a 'b)
  (:black (tree 'a 'b) (tree 'a 'b) 'a 'b)
  (:empty))

;; Only the side the key went into is examined; rule a is tried before rule b, so b's left child is
;; never red when b applies.
(define (tree/lbalance left zk zv d)
  (match left with
    (tree:red (tree:red a b xk xv) c yk yv) -> (tree:red (tree:black a b xk xv) (tree:black c d zk zv) yk yv)
    (tree:red a (tree:red b c yk yv) xk xv) -> (tree:red (tree:black a b xk xv) (tree:black c d zk zv) yk yv)
    _ -> (tree:black left d zk zv)))

(define (tree/rbalance a xk xv right)
  (match right with
    (tree:red (tree:red b c yk yv) d zk zv) -> (tree:red (tree:black a b xk xv) (tree:black c d zk zv) yk yv)
    (tree:red b (tree:red c d zk zv) yk yv) -> (tree:red (tree:black a b xk xv) (tree:black c d zk zv) yk yv)
    _ -> (tree:black a right xk xv)))

(define (tree/insert root cmp key value)
  (define (ins n)
    (match n with
      (tree:empty) -> (tree:red (tree:empty) (tree:empty) key value)
      (tree:red l r k v) -> (cond ((cmp key k) (tree:red (ins l) r k v))
                                  ((cmp k key) (tree:red l (ins r) k v))
                                  (else n))
      (tree:black l r k v) -> (cond ((cmp key k) (tree/lbalance (ins l) k v r))
                                    ((cmp k key) (tree/rbalance l k v (ins r)))
                                    (else n))))
  (match (ins root) with
    (tree:red l r k v) -> (tree:black l r k v)
    t -> t))

(define (tree/member root cmp key)
  (define (walk n)
    (match n with
      (tree:empty) -> (maybe:no)
      (tree:red l r k v) -> (cond ((cmp key k) (walk l)) ((cmp k key) (walk r)) (else (maybe:yes v)))
      (tree:black l r k v) -> (cond ((cmp key k) (walk l)) ((cmp k key) (walk r)) (else (maybe:yes v)))))
  (walk root))

(define (tree/inorder f n)
  (match n with
    (tree:empty) -> #u
    (tree:red l r k v) -> (begin (tree/inorder f l) (f k v) (tree/inorder f r))
    (tree:black l r k v) -> (begin (tree/inorder f l) (f k v) (tree/inorder f r))))

(define (tree/reverse f n)
  (match n with
    (tree:empty) -> #u
    (tree:red l r k v) -> (begin (tree/reverse f r) (f k v) (tree/reverse f l))
    (tree:black l r k v) -> (begin (tree/reverse f r) (f k v) (tree/reverse f l))))

;; Walked from the greatest key down, so the lists come out ascending without a reversal.
(define (tree/keys root)
  (let ((acc (list)))
    (tree/reverse (lambda (k v) (set! acc (list:cons k acc))) root)
    acc))

(define (tree/values root)
  (let ((acc (list)))
    (tree/reverse (lambda (k v) (set! acc (list:cons v acc))) root)
    acc))
