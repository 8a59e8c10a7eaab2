;; The four container classes: objects of state fields and o, the class's one method record.
;; A change replaces the state field in place; the lists and trees in it are never changed. A set's add
;; answers the assignment's value, the new list or tree, when the element is new and the undefined value
;; when it is there already; both are typed undefined, so only printing tells them apart.

(define list-set
  (let ((methods
         {add=(lambda (self x)
                (if (self::in x)
                    #u
                    (set! self.list (list:cons x self.list))))
          get=(lambda (self) self.list)
          in=(lambda (self x) (member-eq? x self.list))
          iterate=(lambda (self f) (for-each f self.list))}))
    (lambda (l) {list=l o=methods})))

(define (alist-map/lookup self key) (alist/lookup self.alist key))

(define alist-map
  (let ((methods
         (%rextend lookup*
          {add=(lambda (self k v) (set! self.alist (alist:entry k v self.alist)) self.alist)
          lookup=alist-map/lookup
          get-error=(lambda (self k message)
                      (match (alist-map/lookup self k) with
                        (maybe:yes v) -> v
                        (maybe:no) -> (error1 message k)))
          iterate=(lambda (self f) (alist/iterate f self.alist))
          keys=(lambda (self) (alist->keys self.alist))
          map=(lambda (self f)
                (define (walk al acc)
                  (match al with
                    (alist:nil) -> (reverse-onto acc (list))
                    (alist:entry k v rest) -> (walk rest (list:cons (f k v) acc))))
                (walk self.alist (list)))
          values=(lambda (self)
                   (define (walk al acc)
                     (match al with
                       (alist:nil) -> (reverse-onto acc (list))
                       (alist:entry _ v rest) -> (walk rest (list:cons v acc))))
                   (walk self.alist (list)))}
          (lambda (self k default)
                      (match (alist-map/lookup self k) with
                        (maybe:yes v) -> v
                        (maybe:no) -> default)))))
    (lambda () {alist=(alist:nil) o=methods})))

(define tree-map
  (let ((methods
         (%rextend lookup*
          {add=(lambda (self k v)
                (match (tree/member self.tree self.cmp k) with
                  (maybe:yes _) -> (error1 "key already present in map" k)
                  (maybe:no) -> (begin (set! self.tree (tree/insert self.tree self.cmp k v)) self.tree)))
          lookup=(lambda (self k) (tree/member self.tree self.cmp k))
          get-error=(lambda (self k message)
                      (match (tree/member self.tree self.cmp k) with
                        (maybe:yes v) -> v
                        (maybe:no) -> (error1 message k)))
          iterate=(lambda (self f) (tree/inorder f self.tree))
          keys=(lambda (self) (tree/keys self.tree))
          map=(lambda (self f)
                (let ((acc (list)))
                  (tree/reverse (lambda (k v) (set! acc (list:cons (f k v) acc))) self.tree)
                  acc))
          values=(lambda (self) (tree/values self.tree))}
          (lambda (self k default)
                      (match (tree/member self.tree self.cmp k) with
                        (maybe:yes v) -> v
                        (maybe:no) -> default)))))
    (lambda (cmp) {cmp=cmp o=methods tree=(tree:empty)})))

(define (symbol-set/in self sym)
  (match (tree/member self.tree < (symbol/index sym)) with
    (maybe:yes _) -> #t
    (maybe:no) -> #f))

(define symbol-set
  (let ((methods
         {add=(lambda (self sym)
                (if (symbol-set/in self sym)
                    #u
                    (set! self.tree (tree/insert self.tree < (symbol/index sym) sym))))
          get=(lambda (self) (tree/values self.tree))
          in=symbol-set/in
          iterate=(lambda (self f) (tree/inorder (lambda (k v) (f v)) self.tree))}))
    (lambda () {o=methods tree=(tree:empty)})))
