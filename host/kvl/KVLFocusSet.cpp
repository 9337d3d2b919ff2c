//===- kvl/KVLFocusSet.cpp ------------------------------------------------===//

#include "kvl/KVLFocusSet.h"

#include <algorithm>

KVLFocusSet::KVLFocusSet() = default;

KVLFocusSet::~KVLFocusSet() = default;

void KVLFocusSet::InitFocusSet() { fFoci.clear(); }

// Scans the vector before appending, so tokens stay unique and in order of first adding.
void KVLFocusSet::Add(KVLTypeToken focus) {
  if (!Contains(focus))
    fFoci.push_back(focus);
}

// Closes the gap, keeping order; iterators from the removed token onwards become invalid.
void KVLFocusSet::Remove(KVLTypeToken focus) { std::erase(fFoci, focus); }

bool KVLFocusSet::Contains(KVLTypeToken focus) const {
  return std::find(fFoci.begin(), fFoci.end(), focus) != fFoci.end();
}
