;; int->char keeps every code from 0 to 2^55 - 1 and stops on a negative one with its report.
(include "lib/core.scm")
(print (map char->int (list (int->char 0) (int->char 353) (int->char 36028797018963967))))
(newline)
(print (int->char -1))
