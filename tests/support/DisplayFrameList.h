//===- tests/support/DisplayFrameList.h - A test part's display frames ----===//
///
/// \file
/// The display frames a test part lists, as a real part lists them: one
/// reference on each from AddDisplayFrame until RemoveDisplayFrame or
/// CloseDisplayFrame gives it up. Test parts of several programs use it, so
/// that each lists and gives up frames the one way the framework expects.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/KVLError.h"
#include "kvl/KVLFrame.h"

#include <algorithm>
#include <vector>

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
