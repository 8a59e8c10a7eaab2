;; %exit ends the program at once with its value; what follows never runs.
(define (main)
  (%exit #f 21)
  (%%cexp (int -> int) "%0" 99))
(main)
