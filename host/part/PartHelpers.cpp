//===- part/PartHelpers.cpp - What every part writes the same way ---------===//

#include "part/PartHelpers.h"

#include "kvl/KVLPlatGraphics.h"
#include "kvl/KVLPlatWindow.h"
#include "kvl/KVLSession.h"

#include <cassert>

KVLID KVOpenPartWindow(KV_Part* part, Environment* ev, KVLSession* session, LONG width,
                       LONG height) {
  assert(part && ev && session && "a window is opened for a live part of a session");
  HWND platformWindow = session->CreatePlatformWindow({0, 0, width, height});
  if (!platformWindow)
    return 0;
  // The proxy is asked for only once there is a platform window to show it in.
  KVLPlatWindow* window =
      session->GetWindowState()->CreateWindow(platformWindow, part->GetProxy(ev));
  if (!window)
    return 0;
  window->Open();
  window->Show();
  window->Select();
  return window->GetID();
}

bool KVUseFrameCoordinates(HPS hps, KVLPlatFacet* facet) {
  assert(facet && "frame coordinates are a facet's");
  const MATRIXLF matrix = facet->GetContentTransform()->ToFixedMatrix();
  return GpiSetModelTransformMatrix(hps, 9, &matrix, TRANSFORM_REPLACE) == GPI_OK;
}
