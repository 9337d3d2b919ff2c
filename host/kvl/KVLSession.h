//===- kvl/KVLSession.h - The session a document lives in -----------------===//
#pragma once

#include "kvl/KVLTypes.h"
#include "pm/Gpi.h"

class KVLSession {
public:
  virtual ~KVLSession() = default;

  /// The token of `name`: equal strings give equal tokens, different strings
  /// different ones, and no string gives kKVLNullTypeToken.
  virtual KVLTypeToken Tokenize(const char* name) = 0;

  /// The string that `token` was made from, or null for a token never made.
  virtual const char* GetString(KVLTypeToken token) = 0;

  /// The focus arbitrator; borrowed.
  virtual KVLArbitrator* GetArbitrator() = 0;

  /// The window registry; borrowed.
  virtual KVLPlatWindowState* GetWindowState() = 0;

  /// Makes a platform window whose client area has the size of `windRect`
  /// (xRight - xLeft by yTop - yBottom). Answers 0 when it cannot.
  virtual HWND CreatePlatformWindow(const RECTL& windRect) = 0;

  /// The undo service through which a part adds its actions to the history
  /// of its document (kvl/KVLUndo.h); borrowed. Last in the table, so that
  /// parts built before it was added still find every other entry in place.
  virtual KVLUndo* GetUndo() = 0;
};
