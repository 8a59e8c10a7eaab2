// Resolution of a type into a plain tree: every union-find link followed, every predicate copied, and a
// class that contains itself written as (moo v T), v standing for the whole type. Used wherever a type
// leaves the unifier: the node listing, the type-error report, generalisation and the end of typing.
#pragma once
#include "types/type.h"

namespace ombrel {

// The resolved form of t. Joins no classes; it compresses paths, and makes a new variable for each class
// met again while its own arguments are being resolved (one per class per resolution, reused by every
// later meeting in the same resolution). Representative variables and `moo` objects come back shared.
const Type* apply_subst(const Type* t);

// While one of these lives, resolutions on this thread hand out one copy per shape: a predicate whose
// name and resolved arguments match an earlier copy's is that copy. The node types of a wide record
// are as many rows as it has fields, each as long as the fields after it, and all but the first entry
// of each are the next row again. Only for the end of typing, when no class is joined any more and
// nothing changes a resolved type.
struct SharedCopies;
class SharedResolution {
 public:
  SharedResolution();
  ~SharedResolution();
  SharedResolution(const SharedResolution&) = delete;
  SharedResolution& operator=(const SharedResolution&) = delete;

 private:
  SharedCopies* previous_;
};

}  // namespace ombrel
