;; Hello: reads, and shows how far the compiler has come.
(define (main) (print "hello"))
(main)
