//===- framework/WindowsPlatform.cpp - Platform windows -------------------===//
//
// The stand-in for the window system's windows: a pixel surface and a
// presentation space on it per handle ([W1]).
//
//===----------------------------------------------------------------------===//

#include "framework/Windows.h"

#include "framework/Limits.h"
#include "kvl/KVLError.h"
#include "pm/GpiHost.h"

#include <memory>
#include <string>
#include <utility>

// Keeps a pixel surface and a presentation space on it for each live handle, in the map fLive.
// Create makes the pair and Destroy takes it apart; the destructor ends the spaces still left.
// IsLive and Destroy accept any handle, while the two accessors go through LivePlatform, which
// throws for one that is not live.
PlatformWindows::PlatformWindows() = default;

// Only the spaces need ending by hand; the surfaces go with the map after this body, so each
// outlives its space.
PlatformWindows::~PlatformWindows() {
  for (auto& [hwnd, platform] : fLive)
    KvDestroyPS(platform.presentationSpace);
}

HWND PlatformWindows::Create(std::int64_t width, std::int64_t height) {
  // Checked at 64 bits, before the casts to int could cut a value short.
  if (!IsWindowSide(width) || !IsWindowSide(height))
    return 0;
  auto surface = std::make_unique<PixelSurface>(static_cast<int>(width), static_cast<int>(height),
                                                PixelSurface::kWhite);
  HPS presentationSpace = KvCreatePS(*surface);
  if (presentationSpace == NULLHANDLE)
    return 0;
  HWND hwnd = fNextHandle++; // [W1]: never reused
  // Moving the pointer leaves the surface itself where it is, so the space made on it still fits.
  fLive.emplace(hwnd, Platform{std::move(surface), presentationSpace});
  return hwnd;
}

bool PlatformWindows::IsLive(HWND hwnd) const { return fLive.contains(hwnd); }

void PlatformWindows::Destroy(HWND hwnd) {
  auto platform = fLive.find(hwnd);
  if (platform == fLive.end())
    return;
  KvDestroyPS(platform->second.presentationSpace); // before its surface goes
  fLive.erase(platform);
}

PixelSurface& PlatformWindows::SurfaceOf(HWND hwnd) { return *LivePlatform(hwnd).surface; }

HPS PlatformWindows::PresentationSpaceOf(HWND hwnd) { return LivePlatform(hwnd).presentationSpace; }

PlatformWindows::Platform& PlatformWindows::LivePlatform(HWND hwnd) {
  auto platform = fLive.find(hwnd);
  if (platform == fLive.end())
    THROW(kKVLErrWindow, "no live platform window " + std::to_string(hwnd));
  return platform->second;
}
