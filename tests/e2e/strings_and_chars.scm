;; Strings as values, printed by the runtime: quotes escaped, the empty string.
(list "a \"quoted\" string" "" "x")
