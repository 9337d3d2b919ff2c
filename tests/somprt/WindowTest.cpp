//===- tests/somprt/WindowTest.cpp - Opening the part's window ------------===//
//
// The part is the recording subclass, so "self.CreateWindow <frame>" in the
// log shows Open reaching CreateWindow through the object, with its argument,
// and "self.GetProxy" CreateWindow asking the object for the window's part.
//
//===----------------------------------------------------------------------===//

#include "PartHarness.h"

#include <gmock/gmock.h>

#include <optional>

namespace {

using ::testing::ElementsAreArray;

// Runs a part's Open and CreateWindow against a fake session and compares three things: the calls
// written to the log, the ID or window answered, and the part's fWindowID. The tests walk tables
// of cases, and the log is cleared after a case's setup so that the expected list holds just the
// calls made by the method under test. Cases within a test share one part and one session, so
// windows made or closed earlier affect the ones that follow.
class WindowTest : public PartTest {
protected:
  void SetUp() override { part = NewInitialisedPart(RecordingTovelPartClass()); }
  // The part is released first, while the fixture state that PartTest::TearDown takes down is
  // still in place.
  void TearDown() override {
    ReleasePart(part);
    PartTest::TearDown();
  }

  STovelPart* part = nullptr;
};

// The platform window the session makes is 81; windows are numbered from 1.
TEST_F(WindowTest, OpenSelectsItsWindowWhileItExistsAndMakesANewOneOtherwise) {
  // The shape is left, top, right, bottom, so the window should get 110 - 10 = 100 by 90 - 20 =
  // 70, moved to the origin: "0 0 100 70".
  FakeFrame& f1 = AddFrame(part, "F1", {.shape = {10, 20, 110, 90}});
  FakeFrame& f2 = AddFrame(part, "F2");
  // The steps run in order on the same part. Reordering them changes which window exists at each
  // step, and with it the window names and IDs expected.
  struct Step {
    const char* name;
    // Runs before the log is cleared, so what it logs is not part of `calls`; nullptr means there
    // is nothing to prepare.
    std::function<void()> before;
    KVLFrame* frame;
    std::vector<std::string> calls;
    KVLID answer;
  };
  // Builds the log of an Open that has to make a window: CreateWindow does the second to fourth
  // entries, then Open opens, shows and selects the result.
  const auto newWindow = [](const char* frame, const char* size, const char* window) {
    const std::string w = window;
    return std::vector<std::string>{"self.CreateWindow " + std::string(frame),
                                    "session.CreatePlatformWindow " + std::string(size),
                                    "self.GetProxy",
                                    "windowState.CreateWindow 81",
                                    w + ".Open",
                                    w + ".Show",
                                    w + ".Select"};
  };
  // A frame given while a window exists is ignored, even F2. A null frame is different: it makes
  // window3 although window2 still exists.
  const Step steps[] = {
      {"first Open with a frame", nullptr, &f1, newWindow("F1", "0 0 100 70", "window1"), 1},
      {"Open again while the window exists", nullptr, &f1, {"window1.Select"}, 1},
      {"Open with another frame while it exists", nullptr, &f2, {"window1.Select"}, 1},
      {"Open after the window is gone", [this] { session.windowState.Close(1); }, &f1,
       newWindow("F1", "0 0 100 70", "window2"), 2},
      {"Open(null) while it exists", nullptr, nullptr, newWindow("null", "0 0 320 240", "window3"),
       3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.before)
      step.before();
    log.Clear();

    KVLID answer = part->Open(&ev, step.frame);

    EXPECT_THAT(Log(), ElementsAreArray(step.calls));
    EXPECT_EQ(answer, step.answer);
    EXPECT_EQ(DataOf(part)->fWindowID, step.answer);
  }
  EXPECT_EQ(session.windowState.lastRootPart, ProxyOf(part));
}

TEST_F(WindowTest, OpenAnswers0AndKeepsTheWindowIDWhenNoWindowCanBeMade) {
  FakeFrame& frame = AddFrame(part, "F1");
  part->Open(&ev, &frame);
  // With window 1 gone, Open can't simply select it and has to try to make another.
  session.windowState.Close(1);
  struct Case {
    const char* name;
    HWND platformWindow;
    bool refuseCreate;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"no platform window",
       0,
       false,
       {"self.CreateWindow F1", "session.CreatePlatformWindow 0 0 100 70"}},
      {"no window on it",
       81,
       true,
       {"self.CreateWindow F1", "session.CreatePlatformWindow 0 0 100 70", "self.GetProxy",
        "windowState.CreateWindow 81"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both settings are written in each round, so the second case gets its platform window back
    // and fails one step later, at windowState.CreateWindow.
    session.platformWindow = c.platformWindow;
    session.windowState.refuseCreate = c.refuseCreate;
    log.Clear();

    EXPECT_EQ(part->Open(&ev, &frame), 0u);

    EXPECT_THAT(Log(), ElementsAreArray(c.calls));
    // The ID of the closed window 1 stays in the part; the failure shows in the answer 0 alone.
    EXPECT_EQ(DataOf(part)->fWindowID, 1u);
  }
}

TEST_F(WindowTest, CreateWindowTakesItsSizeFromTheSourceFrameElse320By240) {
  struct Case {
    const char* name;
    // No value stands for a null source frame, as opposed to a frame whose shape is empty.
    std::optional<RECTL> sourceShape;
    std::string size;
  };
  const Case cases[] = {
      {"source frame away from the origin", RECTL{10, 20, 110, 90}, "0 0 100 70"},
      {"source frame with an empty shape", RECTL{5, 5, 5, 5}, "0 0 320 240"},
      {"no source frame", std::nullopt, "0 0 320 240"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVLFrame* source =
        c.sourceShape ? &NewFrame("S", {.shape = *c.sourceShape, .part = part}) : nullptr;
    // Cleared after NewFrame, so that the log starts with CreateWindow itself.
    log.Clear();

    KVLPlatWindow* window = part->CreateWindow(&ev, source);

    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window, session.windowState.Find(window->GetID()));
    EXPECT_EQ(window->GetPlatformWindow(), 81u);
    EXPECT_EQ(log.StartingWith("session."),
              std::vector<std::string>{"session.CreatePlatformWindow " + c.size});
  }
}

} // namespace
