(fix (id f g) ((function id (x) x) (function f (a) (g a)) (function g (b) (if (%%cexp (int -> bool) "%0" 1) b (f b))))
  (begin (id 1) (id "s") (let-splat ((v (literal #(1 2)))) (set! v (literal #(3))) v) (f (literal (1 2)))))
