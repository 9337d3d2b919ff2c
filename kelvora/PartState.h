//===- kelvora/PartState.h - What the host reads of a colour-box part -----===//
///
/// \file
/// The host is not linked against the part's module; it reads the part's
/// instance data and the records it attaches to frames through the runtime,
/// and only for parts of the colour-box kind.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "STvlPrt.h"

/// The part's instance data, or null when `part` is not a live colour-box part.
const STovelPartData* TovelDataOf(KVLPart* part);

/// The record the colour-box part keeps for `frame`, or null when the frame
/// is not a colour-box part's or carries no record.
const PartInfoRec* TovelInfoOf(KVLFrame* frame);
