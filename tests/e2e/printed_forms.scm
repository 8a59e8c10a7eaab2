;; The printed form of nested lists, the empty list and negative numbers.
(list (list 1 -2) (list:nil) (list 3))
