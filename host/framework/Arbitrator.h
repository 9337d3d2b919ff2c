//===- framework/Arbitrator.h - The focus arbitrator ----------------------===//
///
/// \file
/// Records one owner frame per focus token and moves foci between frames
/// through the relinquish protocol of the owners' parts (see KVLArbitrator).
///
//===----------------------------------------------------------------------===//
#pragma once

#include "framework/KVLArbitrator.h"

class Session;

class Arbitrator : public KVLArbitrator {
public:
  explicit Arbitrator(Session& session);
  ~Arbitrator() override;

  KVLBoolean RequestFocusSet(KVLFocusSet* focusSet, KVLFrame* frame) override;
  void RelinquishFocusSet(KVLFocusSet* focusSet, KVLFrame* frame) override;
  KVLFrame* GetFocusOwner(KVLTypeToken focus) override;
};
