//===- tests/somprt/PartHarness.h - The fixture for STovelPart ------------===//
///
/// \file
/// PartTest makes parts the way the framework does (object, proxy, storage
/// unit) among the fakes of Fakes.h, draws on a real presentation space on a
/// real PixelSurface, and at the end of every test checks that no part is
/// alive and every frame and unit reference came back.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Fakes.h"
#include "RecordingPart.h"
#include "part/BaseClassHost.h"
#include "pm/GpiHost.h"

#include <gtest/gtest.h>

//===-- The fixture ------------------------------------------------------===//

struct FrameOptions {
  bool isRoot = false;
  RECTL shape = {0, 0, 100, 70};
  /// The part the frame displays; null: the first part made.
  STovelPart* part = nullptr;
};

class PartTest : public ::testing::Test {
protected:
  PartTest();
  ~PartTest() override;
  /// Every test ends with no part alive and every reference given back.
  void TearDown() override;

  /// A new part object with its proxy and its own storage unit (made by the
  /// draft), not initialised; the log is cleared afterwards.
  STovelPart* NewPart(SOMClass* cls = nullptr);
  /// NewPart, then InitPart on its unit; the log is cleared afterwards.
  STovelPart* NewInitialisedPart(SOMClass* cls = nullptr);
  /// Gives back the reference the part was made with: at count 0 the draft frees it.
  void ReleasePart(STovelPart* part) { part->Release(&ev); }

  KVLPart* ProxyOf(STovelPart* part);
  /// The unit made for the part (the harness holds one reference on it).
  KVLStorageUnit* UnitOf(STovelPart* part);
  static STovelPartData* DataOf(STovelPart* part);
  static std::vector<KVLFrame*> ListedFrames(STovelPart* part);
  static bool IsListed(STovelPart* part, KVLFrame* frame);
  static PartInfoRec* RecordOf(KVLFrame* frame);
  /// Puts in place of the frame's record an equal one whose destructor runs
  /// `onDelete` and logs "<frame>.record deleted", to see when the part
  /// deletes it.
  void ObserveRecordOf(FakeFrame& frame, std::function<void()> onDelete = {});

  /// A frame named `name` ("F1", ...) in a unit of `draft`, known to the
  /// draft's GetFrame.
  FakeFrame& NewFrame(std::string name, FrameOptions options = {});
  /// NewFrame, then the part's AddDisplayFrame; the log is cleared afterwards.
  FakeFrame& AddFrame(STovelPart* part, std::string name, FrameOptions options = {});
  /// A facet on the harness's canvas.
  FakeFacet& NewFacet(KVLFrame* frame, KVLPlatWindow* window = nullptr,
                      KVLPlatTransform contentTransform = {});
  FakeFacet& NewFacet(KVLFrame* frame, KVLPlatWindow* window, const RECTL& clip,
                      KVLPlatTransform contentTransform);

  KVLTypeToken Token(const char* name) { return session.Tokenize(name); }
  const std::vector<std::string>& Log() const { return log.Entries(); }

  CallLog log;
  FakeSession session{log};
  FakeDraft draft{log, session, "draft", "unit"};
  FakeDraft otherDraft{log, session, "otherDraft", "otherUnit"};
  Environment ev{};
  PixelSurface surface{200, 200};
  HPS hps;
  KVLPlatCanvas canvas;

private:
  /// A part made by NewPart; its proxy points at it until the draft frees it.
  struct MadePart {
    std::unique_ptr<KVLPart> proxy;
    KVLStorageUnit* unit;
  };
  MadePart& Made(STovelPart* part);

  std::vector<MadePart> fParts;
  std::vector<std::unique_ptr<FakeFrame>> fFrames;
  std::vector<std::unique_ptr<FakeFacet>> fFacets;
};

/// The bytes of a value of a real unit of `store` (empty when it has none).
std::vector<std::uint8_t> StoredBytes(UnitStore& store, KVLID unit, std::string_view property,
                                      std::string_view valueType);
/// 4-byte little-endian numbers, e.g. the references of a DisplayFrames value.
std::vector<std::uint32_t> AsWords(const std::vector<std::uint8_t>& bytes);
