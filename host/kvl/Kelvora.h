//===- kvl/Kelvora.h - Every framework interface a part is called with ----===//
///
/// \file
/// The interfaces of this layer in one include. A part also includes the
/// base class it derives from (part/KV_Part.h) and the services it calls
/// (tone/Tone.h) itself: they lie in other layers.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/KVLArbitrator.h"
#include "kvl/KVLDraft.h"
#include "kvl/KVLEmbeddedFramesIterator.h"
#include "kvl/KVLError.h"
#include "kvl/KVLEvent.h"
#include "kvl/KVLFocusSet.h"
#include "kvl/KVLFrame.h"
#include "kvl/KVLObjectSpec.h"
#include "kvl/KVLPart.h"
#include "kvl/KVLPlatGraphics.h"
#include "kvl/KVLPlatWindow.h"
#include "kvl/KVLSession.h"
#include "kvl/KVLStdProps.h"
#include "kvl/KVLStorageUnit.h"
#include "kvl/KVLStorageUnitView.h"
#include "kvl/KVLTypes.h"
#include "kvl/KVLUndo.h"
#include "kvl/OrderedCollection.h"
