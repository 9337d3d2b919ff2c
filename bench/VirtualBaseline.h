// The same work as the part's methods, done by C++ virtual calls: the
// baselines of the dispatch benchmarks. The objects come from a shared
// library, as a part's do, so the compiler cannot see which class they are.
#pragma once

#include "kvl/Kelvora.h"
#include "part/KV_Part.h"

class VirtualDragHandler {
public:
  virtual ~VirtualDragHandler() = default;
  /// Checks the trace level, as the part's DragEnter does, and refuses.
  virtual KVLULong DragEnter(Environment* ev, KVLDragItemIterator* dragInfo, KVLPlatFacet* facet,
                             KVLPoint* where) = 0;
  /// Checks the trace level and calls the second object's DragLeave, which
  /// checks a hook pointer, as a forwarded call reaches KV_Part.
  virtual void DragLeave(Environment* ev, KVLPlatFacet* facet, KVLPoint* where) = 0;
};

/// An object whose DragLeave forwards to a second virtual call.
VirtualDragHandler& NewVirtualDragHandler();
