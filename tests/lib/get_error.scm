(include "lib/core.scm")
(define m (alist-map))
(m::add 'a 1)
(m::get-error 'b "no such entry")
