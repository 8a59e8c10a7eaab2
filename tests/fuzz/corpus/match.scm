(datatype shape (:circle int) (:rect int int) (:empty))
(datatype tree (:leaf) (:node (tree 'a) 'a (tree 'a)))
(define (area s)
  (match s with
    (shape:circle r) -> (* r r)
    (shape:rect w h) -> (* w h)
    _ -> 0))
(define (walk t acc)
  (match t acc with
    (tree:leaf) a -> a
    (tree:node l v r) a -> (walk l (walk r (+ v a)))))
(define (lit x)
  (match x with
    1 -> 'one 2 -> 'two 1 -> 'again
    "s" -> 's #\a -> 'a 'sym -> 'q #u -> 'u
    _ -> 'other))
(define (rec p)
  (match p with
    {a=x b=(y . z) ...} -> (+ x y)
    {a=x b=()} -> x))
(define (nest x y)
  (match (f x) y with
    (:ok (h . t)) #t -> (match h with (:pair a b) -> a (:none) -> 0)
    (:err e) #f -> e
    _ _ -> (list)))
(area (shape:rect 2 3))
