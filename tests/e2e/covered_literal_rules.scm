;; Matches whose rules take every value though a literal rule among them is reached by no value: that
;; rule's body is never run, and the match compiles. A line per match.
(define (line x)
  (%%cexp ('a -> undefined) "(dump_object (%0, 0), fputc ('\\n', stdout), (object *) ZOLT_UNDEFINED)" x))

;; In the middle: a one-element a with a non-empty b is rule 1's, so rule 3 is never reached, and its
;; arm holds a case that fails for a non-empty tail of b.
(define (middle a b) (match a b with _ (_ . _) -> 1 () _ -> 2 (_) (-3) -> 3 (_ _ . _) () -> 4 (_) () -> 5))
;; Last, on integers.
(define (last x y) (match x y with _ () -> 1 _ (_ . _) -> 2 0 _ -> 3))
;; A literal heading two runs of the chain.
(define (twice n l) (match n l with _ () -> 0 _ (_ . _) -> 1 2 _ -> 2 3 _ -> 3 2 () -> 4))
;; Strings, characters and quoted symbols.
(define (str s b) (match s b with _ #t -> 1 "a" #t -> 2 _ #f -> 3 "b" _ -> 4))
(define (chr c l) (match c l with #\a () -> 1 _ () -> 2 _ (_ . _) -> 3 #\b (_) -> 4))
(define (sym s l) (match s l with 'x () -> 1 _ (_ . _) -> 2 _ () -> 3 'y _ -> 4 'x (_) -> 5))
;; Three columns: the unreachable rule's second literal test fails into the first's fallback.
(define (three x y z) (match x y z with _ _ () -> 1 _ _ (_ . _) -> 2 0 1 () -> 3))
;; Three columns, the unreachable literal in the middle one, under a constructor.
(define (inner x y z)
  (match x y z with () _ _ -> 1 (_ . _) _ () -> 2 (_ . _) 7 (_ . _) -> 3 (_ . _) _ (_ . _) -> 4 (_ . _) 8 () -> 5))
;; A record field.
(define (field r y) (match r y with {a=_} () -> 1 {a=_} (_ . _) -> 2 {a=0} _ -> 3))
;; A polymorphic variant in the unreachable rule.
(define (variant x y) (match x y with _ (_ . _) -> 1 _ () -> 2 0 ((:k)) -> 3))
;; A clause definition.
(define clauses _ () -> 1 _ (_ . _) -> 2 0 () -> 3)
;; A covered match with an unreachable literal rule inside a rule body of another.
(define (nested x y) (match x y with _ () -> 0 _ (_ . _) -> (match y with (_ . _) -> 1 () -> 2 (5) -> 3) 0 _ -> 9))

(line (list (middle (list 1) (list)) (middle (list) (list)) (middle (list 1 2) (list 2)) (middle (list 1 2) (list))
            (middle (list 1) (list -3))))
(line (list (last 0 (list)) (last 0 (list 1)) (last 5 (list))))
(line (list (twice 2 (list)) (twice 3 (list 1)) (twice 2 (list 1))))
(line (list (str "a" #t) (str "b" #f) (str "c" #f)))
(line (list (chr #\a (list)) (chr #\b (list 1)) (chr #\c (list)) (chr #\b (list))))
(line (list (sym 'x (list)) (sym 'y (list)) (sym 'x (list 1)) (sym 'y (list 1))))
(line (list (three 0 1 (list)) (three 0 1 (list 9)) (three 5 0 (list))))
(line (list (inner (list) 0 (list)) (inner (list 1) 8 (list)) (inner (list 1) 7 (list 1)) (inner (list 1) 8 (list 1))))
(line (list (field {a=0} (list)) (field {a=0} (list 1))))
(line (list (variant 0 (list (:k))) (variant 0 (list))))
(line (list (clauses 0 (list)) (clauses 0 (list 5))))
(list (nested 1 (list)) (nested 0 (list 5)))
