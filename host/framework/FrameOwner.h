//===- framework/FrameOwner.h - What a frame asks the draft that made it --===//
///
/// \file
/// A frame reaches its draft only through this interface, so that frames do
/// not depend on the concrete Draft (framework/Draft.h), which makes them.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/KVLDraft.h"

class Frame;
class SessionServices;

class FrameOwner : public KVLDraft {
public:
  /// The session the draft is open in.
  virtual SessionServices& GetOwningSession() = 0;
  /// Frees `frame`, one of the draft's, whose count reached 0; the frame is
  /// gone afterwards.
  virtual void FreeFrame(Frame* frame) = 0;
};
