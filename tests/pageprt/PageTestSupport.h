//===- tests/pageprt/PageTestSupport.h - Pages in a real session ----------===//
///
/// \file
/// A session that loads the shipped part modules from the build, a draft
/// whose root part is a page with one display frame, and helpers to embed
/// parts in it and to read what the page answers.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Geometry.h"
#include "Raised.h"
#include "ScratchDirectory.h"

#include "framework/Draft.h"
#include "framework/Frame.h"
#include "framework/Session.h"
#include "kvl/Kelvora.h"
#include "part/BaseClassHost.h"
#include "part/KV_Part.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

inline constexpr const char* kPageKind = "Kelvora:Kind:Page";
inline constexpr const char* kBoxKind = "Torvo:Kind:Tovel";
inline constexpr const char* kFlashKind = "Kelvora:Example:Flash";
inline constexpr KVLPropertyName kBackgroundProperty = "Kelvora:Property:BackgroundColour";
inline constexpr KVLPropertyName kRefusesFocusProperty = "Kelvora:Property:RefusesFocus";
inline constexpr KVLPropertyName kEmbeddedFramesProperty = "Kelvora:Property:EmbeddedFrames";
/// The page's menu command: its settings were changed through its unit.
inline constexpr MPARAM kSettingsChanged = 1;
inline constexpr std::uint32_t kDefaultBackground = 0xF4F1E8;
inline constexpr std::uint32_t kMarginColour = 0x9E9E9E;

/// Where a frame and its shape lie in its containing frame's coordinates.
struct Placement {
  RECTL shape;   ///< frame coordinates
  POINTL offset; ///< the external transform
};

/// The frame's shape's bounding box moved by its external transform.
RECTL BoxInContainer(KVLFrame* frame);
/// The external transform's offset.
POINTL OffsetOf(KVLFrame* frame);
/// The frames the part's iterator answers, bottom to top; none for null.
std::vector<KVLFrame*> EmbeddedFramesOf(KVLPart* part, Environment* ev);
/// The 4-byte KVLULong in `unit`'s `property`.
KVLULong ReadULong(KVLStorageUnit* unit, KVLPropertyName property);
void WriteULong(KVLStorageUnit* unit, KVLPropertyName property, KVLULong value);

class PageTest : public ::testing::Test {
protected:
  void TearDown() override;

  KV_Part* Real(KVLPart* part) { return part->GetRealPart(); }
  Environment* Env() { return session->GetEnvironment(); }

  /// A new draft whose root part is a page listing one frame of `size`.
  void MakeDraft(LONG width = 400, LONG height = 300);
  /// A frame of `part` with `shape` that its part lists (borrowed).
  Frame* AddFrame(KVLPart* part, const RECTL& shape);
  /// A new part of `kind` embedded by `container` (a page) in its display
  /// frame `containingFrame` at `where`; answers the new frame (borrowed).
  KVLFrame* Embed(KVLPart* container, KVLFrame* containingFrame, const char* kind,
                  const Placement& where);
  /// The page's answer to EmbeddedFrameSpec.
  std::string SpecOf(KVLPart* page, KVLFrame* frame);
  /// Sends the page the menu command kSettingsChanged for `frame`.
  KVLBoolean TellSettingsChanged(KVLPart* page, KVLFrame* frame);

  /// Closes the draft and expects every reference given back.
  void CloseCleanly();

  std::unique_ptr<Session> session = std::make_unique<Session>(KELVORA_TEST_PARTS_DIR);
  Draft* draft = nullptr;
  KVLPart* page = nullptr;
  Frame* pageFrame = nullptr;
  ScratchDirectory scratch;
};

/// Records the calls of `method` that reach a base implementation (the
/// forwarding rows of a part and the methods a part leaves) while it lives.
class BaseCalls {
public:
  explicit BaseCalls(std::string method);
  ~BaseCalls();
  BaseCalls(const BaseCalls&) = delete;
  BaseCalls& operator=(const BaseCalls&) = delete;

  std::vector<KVBaseCall> calls;

private:
  KVBaseCallHook fPrevious;
};
