//===- tests/somprt/LifecycleTest.cpp - Creation, initialisation, release -===//

#include "PartHarness.h"

#include <gmock/gmock.h>

#include <cstdlib>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Follows a part from creation through InitPart to the Release that brings its count to zero,
// checking its instance data and the order of the calls it makes on the way. What happened is read
// from the fixture's call log, which NewPart, NewInitialisedPart and AddFrame clear, so an
// expectation lists just the calls made after the last of them. The tests give back the parts they
// make, because TearDown fails while a part is alive.
class LifecycleTest : public PartTest {};

TEST_F(LifecycleTest, SomInitStartsTheCounterAtOneWithNoWindowAndNothingAttached) {
  STovelPart* part = NewPart();
  const STovelPartData& data = *DataOf(part);
  EXPECT_EQ(data.fFrameGroupIDCounter, 1u);
  EXPECT_EQ(data.fWindowID, 0u);
  EXPECT_EQ(data.fDisplayFrames, nullptr);
  EXPECT_EQ(data.fFocusSet, nullptr);
  EXPECT_EQ(data.fPartSU, nullptr);
  EXPECT_EQ(data.fSession, nullptr);
  EXPECT_EQ(part->GetRefCount(&ev), 1u); // the parent's somInit ran too
  ReleasePart(part);
}

TEST_F(LifecycleTest, SomUninitOfANeverInitialisedPartOnlyChainsUp) {
  // Made with somNew instead of NewPart, so the object has no proxy, unit or harness record; it
  // must therefore go through somFree, as a Release to zero would hand its proxy to the draft.
  SOMObject* part = somNew(STovelPartNewClass(0, 0));
  BaseCallRecorder base;
  TraceCapture trace;
  somFree(part);
  EXPECT_THAT(base.Names(), IsEmpty());
  EXPECT_THAT(trace.Methods(), ElementsAre("somUninit"));
  EXPECT_THAT(Log(), IsEmpty());
}

// The unit only the persistent base holds comes back: somUninit reached the
// parent's somUninit.
TEST_F(LifecycleTest, SomUninitChainsToTheParentThatGivesBackItsUnit) {
  STovelPart* part = NewPart();
  KVLStorageUnit* unit = UnitOf(part);
  part->InitPersistentObject(&ev, unit);
  // One reference is the harness's, the other the parent's. Without this check the final count of
  // 1 would also pass if InitPersistentObject had taken nothing.
  ASSERT_EQ(unit->GetRefCount(), 2u);
  ReleasePart(part);
  EXPECT_EQ(unit->GetRefCount(), 1u);
}

// The part gives back its content unit before its parent's somUninit gives
// back the part's own unit.
TEST_F(LifecycleTest, SomUninitGivesBackTheContentUnitThenChainsUp) {
  // Must be set before the part is made, since its unit is created inside NewPart and would
  // otherwise not log its Release.
  draft.wrapUnits = true;
  STovelPart* part = NewInitialisedPart();
  // Both names are read now because after ReleasePart the instance data is gone and UnitOf would
  // throw.
  const std::string own = "unit" + std::to_string(UnitOf(part)->GetID());
  const std::string content = "unit" + std::to_string(DataOf(part)->fPartSU->GetID());

  ReleasePart(part);

  EXPECT_THAT(Log(),
              ElementsAre("draft.ReleasePart part1", content + ".Release", own + ".Release"));
}

TEST_F(LifecycleTest, CommonInitDrawsRedGreenBlueAndKeepsTheLowByteOfEach) {
  constexpr unsigned kSeed = 20240;
  // Reads ahead the sequence the part will draw from. Keeping the low byte turns a draw of 0x1A2B
  // into 0x2B.
  std::srand(kSeed);
  const int red = std::rand(), green = std::rand(), blue = std::rand(), next = std::rand();
  // The seed gives draws above one byte with different low bytes, so both
  // the masking and the order show.
  ASSERT_GT(red, 0xFF);
  ASSERT_GT(green, 0xFF);
  ASSERT_GT(blue, 0xFF);
  ASSERT_NE(red & 0xFF, green & 0xFF);
  ASSERT_NE(green & 0xFF, blue & 0xFF);
  ASSERT_NE(red & 0xFF, blue & 0xFF);

  // The same seed restarts the same sequence, so any other call of rand between here and the last
  // check would shift the numbers and fail the test.
  std::srand(kSeed);
  STovelPart* part = NewInitialisedPart();

  const RGB color = DataOf(part)->fDefaultColor;
  EXPECT_EQ(color.bRed, red & 0xFF);
  EXPECT_EQ(color.bGreen, green & 0xFF);
  EXPECT_EQ(color.bBlue, blue & 0xFF);
  EXPECT_EQ(std::rand(), next) << "exactly three draws";
  ReleasePart(part);
}

TEST_F(LifecycleTest, CommonInitMakesTheFocusSetOfSelectionMenuAndKey) {
  STovelPart* part = NewInitialisedPart();
  const STovelPartData& data = *DataOf(part);
  ASSERT_NE(data.fFocusSet, nullptr);
  EXPECT_THAT(data.fFocusSet->Foci(), ElementsAre(Token("Selection"), Token("Menu"), Token("Key")));
  EXPECT_EQ(data.fSelectionFocus, Token("Selection"));
  EXPECT_EQ(data.fMenuFocus, Token("Menu"));
  EXPECT_EQ(data.fKeyFocus, Token("Key"));
  EXPECT_EQ(data.fSession, &session);
  // ListedFrames also answers empty for a null list, so this does not tell whether a list was
  // created.
  EXPECT_THAT(ListedFrames(part), IsEmpty());
  ReleasePart(part);
}

TEST_F(LifecycleTest, ReleaseAboveZeroTouchesNeitherFramesNorDraft) {
  STovelPart* part = NewInitialisedPart();
  FakeFrame& f1 = AddFrame(part, "F1");
  FakeFrame& f2 = AddFrame(part, "F2");
  // Raises the count from 1 to 2, so the Release under test stops at 1 and the closing ReleasePart
  // reaches 0.
  part->IncrementRefCount(&ev);

  part->Release(&ev);

  EXPECT_THAT(Log(), IsEmpty());
  EXPECT_THAT(ListedFrames(part), ElementsAre(&f1, &f2));
  EXPECT_NE(RecordOf(&f1), nullptr);
  ReleasePart(part);
}

TEST_F(LifecycleTest, ReleaseToZeroUnlistsAndDetachesEachFrameBeforeReleasingItThenTheDraft) {
  STovelPart* part = NewInitialisedPart();
  std::vector<std::string> stateAtRelease;
  for (const char* name : {"F1", "F2", "F3"}) {
    FakeFrame& frame = AddFrame(part, name);
    ObserveRecordOf(frame);
    // Runs inside the frame's Release. Reading the part's list there is valid because the draft
    // frees the part only after the last frame is released.
    frame.onRelease = [&stateAtRelease, part, &frame] {
      stateAtRelease.push_back(frame.Name() + (IsListed(part, &frame) ? " listed" : " unlisted") +
                               (frame.GetPartInfo() ? " with record" : " without record"));
    };
  }

  ReleasePart(part);

  // The frame's pointer is nulled before the record is deleted, so a frame never points at a
  // deleted record.
  EXPECT_THAT(Log(), ElementsAre("F1.SetPartInfo null", "F1.record deleted", "F1.Release",
                                 "F2.SetPartInfo null", "F2.record deleted", "F2.Release",
                                 "F3.SetPartInfo null", "F3.record deleted", "F3.Release",
                                 "draft.ReleasePart part1"));
  EXPECT_THAT(stateAtRelease,
              ElementsAre("F1 unlisted without record", "F2 unlisted without record",
                          "F3 unlisted without record"));
}

TEST_F(LifecycleTest, ReleaseToZeroWithoutFramesStillHandsThePartToTheDraft) {
  struct Case {
    const char* name;
    bool initialise;
  };
  for (const Case& c : {Case{"initialised, no frames", true}, Case{"never initialised", false}}) {
    SCOPED_TRACE(c.name);
    STovelPart* part = c.initialise ? NewInitialisedPart() : NewPart();
    // Fetched before the release because ProxyOf throws for a freed part, while the proxy itself
    // lives until TearDown.
    KVLPart* proxy = ProxyOf(part);
    ReleasePart(part);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_THAT(Log()[0], ::testing::StartsWith("draft.ReleasePart part"));
    EXPECT_EQ(proxy->GetRealPart(), nullptr) << "the draft freed the part";
    log.Clear();
  }
}

// The recording subclass logs the calls Release makes on the part itself.
TEST_F(LifecycleTest, ReleaseAsksTheObjectForItsCountAndAtZeroForItsUnitAndProxy) {
  STovelPart* part = NewInitialisedPart(RecordingTovelPartClass());
  AddFrame(part, "F1");
  part->IncrementRefCount(&ev);
  // Puts the self calls first and the draft calls after them, leaving out the frame's entries; the
  // order between the two groups is therefore not tested.
  auto selfAndDraftCalls = [this] {
    std::vector<std::string> calls = log.StartingWith("self.");
    for (const std::string& call : log.StartingWith("draft."))
      calls.push_back(call);
    return calls;
  };

  part->Release(&ev);
  EXPECT_THAT(selfAndDraftCalls(), ElementsAre("self.GetRefCount"));
  log.Clear();
  part->Release(&ev);
  // This Release freed the part, so no ReleasePart follows.
  EXPECT_THAT(selfAndDraftCalls(), ElementsAre("self.GetRefCount", "self.GetStorageUnit",
                                               "self.GetProxy", "draft.ReleasePart part1"));
}

} // namespace
