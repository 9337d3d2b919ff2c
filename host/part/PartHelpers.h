//===- part/PartHelpers.h - What every part writes the same way -----------===//
///
/// \file
/// The steps most parts take in the same words: making the window a part's
/// Open answers, and drawing in frame coordinates. A part calls these rather
/// than writing the steps again; a part that needs something else (another
/// window size at another time, another drawing space) writes its own.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "part/KV_Part.h"
#include "pm/Gpi.h"

/// Opens a window whose root frame shows `part`, as Open(null) must: makes a
/// platform window whose client area is `width` by `height` through
/// `session`'s CreatePlatformWindow, then a framework window on it with the
/// session's GetWindowState()->CreateWindow and `part`'s proxy (the part
/// receives AddDisplayFrame for the root frame during this call), and opens,
/// shows and selects it, in that order. Answers the window's ID.
///
/// Answers 0 when no window was made: when the session cannot make the
/// platform window (the proxy is then not asked for), or when CreateWindow
/// answers null (e.g. the part has no proxy yet, inside somInit); a platform
/// window made then stays the session's, which frees it when it ends. An
/// error the part raises from AddDisplayFrame passes through unchanged.
/// `part`, `ev` and `session` must not be null (asserted).
KVLID KVOpenPartWindow(KV_Part* part, Environment* ev, KVLSession* session, LONG width,
                       LONG height);

/// Sets the model transform of `hps` (replacing the one it has) to `facet`'s
/// content transform, its scale and shear made 16.16 as the presentation
/// space takes them: from then on a part draws on the facet's canvas in its
/// frame's coordinates. The clip region is the caller's to set (in canvas
/// coordinates), and GpiSavePS / GpiRestorePS around the drawing give the
/// presentation space back as found.
///
/// Answers false, changing nothing, when `hps` is not a live presentation
/// space. `facet` must not be null (asserted).
bool KVUseFrameCoordinates(HPS hps, KVLPlatFacet* facet);
