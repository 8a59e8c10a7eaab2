;; A user datatype value as the result: the runtime's user-object form.
(datatype opt (:none) (:some int (list int)))
(opt:some -5 (list 1 2))
