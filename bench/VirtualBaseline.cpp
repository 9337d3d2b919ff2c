/*
 * Chains two static handlers: callers get the outer one, which answers DragEnter itself and passes
 * DragLeave on to the inner one.
 */
#include "VirtualBaseline.h"

#include <memory>

namespace {

/// Stands in for the base-call hook that KV_Part's implementations test.
const void* volatile gHook = nullptr;

constexpr const char* kFormat = "\"%s\": %d:\tIn %s:%s \n";

class Inner : public VirtualDragHandler {
public:
  // Defined because the base declares it pure; Outer never forwards DragEnter here.
  KVLULong DragEnter(Environment*, KVLDragItemIterator*, KVLPlatFacet*, KVLPoint*) override {
    return 0;
  }
  void DragLeave(Environment*, KVLPlatFacet*, KVLPoint*) override {
    // The pointer is volatile, so each call really loads and tests it.
    if (gHook) [[unlikely]]
      somPrintf("hook\n");
  }
};

class Outer : public VirtualDragHandler {
public:
  explicit Outer(VirtualDragHandler& inner) : fInner(inner) {}
  KVLULong DragEnter(Environment*, KVLDragItemIterator*, KVLPlatFacet*, KVLPoint*) override {
    if (SOM_TraceLevel > 0)
      somPrintf(kFormat, "STvlPrt.cpp", 1, "STovelPart", "DragEnter");
    return 0xBFFF0003;
  }
  void DragLeave(Environment* ev, KVLPlatFacet* facet, KVLPoint* where) override {
    if (SOM_TraceLevel > 0)
      somPrintf(kFormat, "STvlPrt.cpp", 1, "STovelPart", "DragLeave");
    fInner.DragLeave(ev, facet, where);
  }

private:
  VirtualDragHandler& fInner;
};

} // namespace

VirtualDragHandler& NewVirtualDragHandler() {
  // Built before outer, which keeps a reference to it, and so destroyed after it.
  static Inner inner;
  static Outer outer(inner);
  return outer;
}
