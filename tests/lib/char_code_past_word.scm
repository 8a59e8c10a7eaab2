;; int->char of 2^55, the first code whose shift leaves the word, stops with its report.
(include "lib/core.scm")
(print (int->char 36028797018963968))
