;; A second add of a key ends the run, even with the same value; the status is the key's word.
(include "lib/core.scm")
(define m (tree-map <))
(m::add 7 'x)
(m::add 7 'x)
