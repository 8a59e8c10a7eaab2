;; A failing read (a directory) is reported with the descriptor instead of being refilled for ever.
(include "lib/core.scm")
(file/read-char (file/open-read "/"))
