;; Symbols and the interning table: a tree from names to symbols under string<?.

(define (symbol->string s) (match s with (symbol:t name _) -> name))
(define (symbol/index s) (match s with (symbol:t _ index) -> index))

(define symbol-counter 0)

;; The program's constant symbols are entered here, as the table's own initial value, so that any
;; later definition that makes a symbol finds them already interned.
(define symbol-table
  (let ((constants (%%cexp (-> (vector symbol)) "((object *) zolt_internal_symbols)"))
        (table (tree:empty)))
    (define (enter i)
      (when (< i (vector-length constants))
        (let ((sym constants[i]))
          (set! table (tree/insert table string<? (symbol->string sym) sym))
          (set! symbol-counter (+ symbol-counter 1))
          (enter (+ i 1)))))
    (enter 0)
    table))

(define (intern-symbol sym)
  (set! symbol-table (tree/insert symbol-table string<? (symbol->string sym) sym))
  (set! symbol-counter (+ symbol-counter 1))
  sym)

;; A new symbol shares the caller's string.
(define (string->symbol s)
  (match (tree/member symbol-table string<? s) with
    (maybe:yes sym) -> sym
    (maybe:no) -> (intern-symbol (symbol:t s symbol-counter))))

(define (symbol<? a b) (< (string-compare (symbol->string a) (symbol->string b)) 0))
(define (symbol-index<? a b) (< (symbol/index a) (symbol/index b)))
