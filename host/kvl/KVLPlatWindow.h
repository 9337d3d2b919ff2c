//===- kvl/KVLPlatWindow.h - Windows and the window registry --------------===//
#pragma once

#include "kvl/KVLTypes.h"
#include "pm/Gpi.h"

class KVLPlatWindow {
public:
  virtual ~KVLPlatWindow() = default;

  /// The window's ID in the registry; never 0.
  virtual KVLID GetID() = 0;
  /// Makes the window's root facet ready for drawing.
  virtual void Open() = 0;
  /// Makes the window visible.
  virtual void Show() = 0;
  /// Brings the window forward and activates it.
  virtual void Select() = 0;
  /// Whether the window is the active one.
  virtual KVLBoolean IsActive() = 0;

  /// The window's root frame; borrowed.
  virtual KVLFrame* GetRootFrame() = 0;
  /// The platform window it is made on.
  virtual HWND GetPlatformWindow() = 0;
};

class KVLPlatWindowState {
public:
  virtual ~KVLPlatWindowState() = default;

  /// The window with `id`, or null when there is none (any more).
  virtual KVLPlatWindow* GetWindow(KVLID id) = 0;

  /// Makes a framework window on `platformWindow` whose root frame displays
  /// `rootPart` (the part then receives AddDisplayFrame for that frame), and
  /// registers it. Answers null, making nothing, when `platformWindow` is not
  /// a live platform window or `rootPart` is null.
  virtual KVLPlatWindow* CreateWindow(HWND platformWindow, KVLPart* rootPart) = 0;
};
