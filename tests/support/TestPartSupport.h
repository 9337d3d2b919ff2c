//===- tests/support/TestPartSupport.h - What every test part does -------===//
///
/// \file
/// Test parts are objects of test-only classes that KV_PART_CLASS makes, each
/// answering the framework as its test needs. What they all do the same way
/// is here: the object with its proxy in a draft (TestPartObject), and the
/// display frames listed as a real part lists them (DisplayFrameList).
///
//===----------------------------------------------------------------------===//
#pragma once

#include "framework/Draft.h"
#include "kvl/KVLError.h"
#include "kvl/KVLFrame.h"
#include "kvl/KVLPart.h"
#include "kvl/KVLStorageUnit.h"
#include "part/BaseClassHost.h"
#include "part/KV_Part.h"
#include "runtime/som.h"

#include <algorithm>
#include <memory>
#include <vector>

/// The object of a test part of `PartClass` (a class KV_PART_CLASS made,
/// whose instance data has a `self`) with its proxy in a draft and a storage
/// unit of its own; frees the object when it goes, after its draft closed.
template <class PartClass> class TestPartObject {
public:
  /// Takes `object` (made by somNew of PartClass's class), makes its proxy
  /// of `kind` in `draft` and points its instance data's `self` at `self`.
  template <class Self>
  TestPartObject(KV_Part* object, Draft& draft, const char* kind, Self* self) : fObject(object) {
    KVLStorageUnit* unit = draft.CreateStorageUnit();
    fProxy = std::make_unique<KVLPart>(fObject, &draft, unit->GetID(), kind);
    unit->Release(); // the unit stays in the draft
    PartClass::DataOf(static_cast<PartClass*>(fObject))->self = self;
    KV_ObjectSetProxy(fObject, fProxy.get());
  }
  ~TestPartObject() { somFree(fObject); }
  TestPartObject(const TestPartObject&) = delete;
  TestPartObject& operator=(const TestPartObject&) = delete;

  KVLPart* Proxy() { return fProxy.get(); }

private:
  KV_Part* fObject;
  std::unique_ptr<KVLPart> fProxy;
};

/// The display frames a test part lists, as a real part lists them: one
/// reference on each from AddDisplayFrame until RemoveDisplayFrame or
/// CloseDisplayFrame gives it up.

class DisplayFrameList {
public:
  /// Lists `frame`, last, and takes a reference on it.
  void Add(KVLFrame* frame) {
    fFrames.push_back(frame);
    frame->IncrementRefCount();
  }

  /// Takes `frame` off the list and gives its reference back. Raises
  /// kKVLErrInvalidFrame, changing nothing, when `frame` is not listed: the
  /// framework gave up a frame the part was never given.
  void GiveUp(KVLFrame* frame) {
    auto listed = std::find(fFrames.begin(), fFrames.end(), frame);
    if (listed == fFrames.end())
      THROW(kKVLErrInvalidFrame, "not a display frame of the test part");
    fFrames.erase(listed);
    frame->Release();
  }

  /// The frames listed, in the order they were added.
  const std::vector<KVLFrame*>& Frames() const { return fFrames; }

private:
  std::vector<KVLFrame*> fFrames;
};
