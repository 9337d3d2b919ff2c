// The SDK's shared part steps: the window Open makes, through small recording
// stand-ins for the session and its window registry, and the drawing space a
// part draws a facet in, on a real presentation space.

#include "part/BaseClassHost.h"
#include "part/PartHelpers.h"

#include "kvl/KVLPart.h"
#include "kvl/KVLPlatGraphics.h"
#include "kvl/KVLPlatWindow.h"
#include "kvl/KVLSession.h"
#include "pm/GpiHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

class RecordingWindow final : public KVLPlatWindow {
public:
  explicit RecordingWindow(Log& log) : fLog(log) {}
  // A fixed ID that KVOpenPartWindow is expected to hand back, which shows that its answer comes
  // from the window.
  KVLID GetID() override { return 7; }
  void Open() override { fLog.push_back("Open"); }
  void Show() override { fLog.push_back("Show"); }
  void Select() override { fLog.push_back("Select"); }
  KVLBoolean IsActive() override { return kKVLFalse; }
  KVLFrame* GetRootFrame() override { return nullptr; }
  HWND GetPlatformWindow() override { return NULLHANDLE; }

private:
  Log& fLog;
};

/// Makes a window only when `makes` is set.
class RecordingWindowState final : public KVLPlatWindowState {
public:
  explicit RecordingWindowState(Log& log) : fLog(log), fWindow(log) {}
  KVLPlatWindow* GetWindow(KVLID) override { return nullptr; }
  KVLPlatWindow* CreateWindow(HWND platformWindow, KVLPart* rootPart) override {
    // Logged before the decision below, so a refused attempt still appears. The word "proxy" or
    // "other" tells whether the root part passed in is the one the fixture set as the part's
    // proxy.
    fLog.push_back("CreateWindow " + std::to_string(platformWindow) +
                   (rootPart == proxy ? " proxy" : " other"));
    return makes ? &fWindow : nullptr;
  }
  // Set by the fixture before the part is asked to open anything; while it is null, a null root
  // part would be logged as "proxy".
  KVLPart* proxy = nullptr;
  bool makes = true;

private:
  Log& fLog;
  RecordingWindow fWindow;
};

/// Answers `platformWindow` for every platform window asked of it.
class RecordingSession final : public KVLSession {
  Log& fLog;

public:
  explicit RecordingSession(Log& log) : fLog(log), windows(log) {}
  KVLTypeToken Tokenize(const char*) override { return 0; }
  const char* GetString(KVLTypeToken) override { return nullptr; }
  KVLArbitrator* GetArbitrator() override { return nullptr; }
  KVLPlatWindowState* GetWindowState() override { return &windows; }
  HWND CreatePlatformWindow(const RECTL& r) override {
    // The edges are logged in the order left, bottom, right, top, so a 320 by 200 window at the
    // origin reads "0,0,320,200".
    fLog.push_back("CreatePlatformWindow " + std::to_string(r.xLeft) + "," +
                   std::to_string(r.yBottom) + "," + std::to_string(r.xRight) + "," +
                   std::to_string(r.yTop));
    return platformWindow;
  }
  KVLUndo* GetUndo() override { return nullptr; }
  // An arbitrary handle that is not NULLHANDLE. It reappears in the "CreateWindow 41" entry, which
  // shows that the registry gets the window the session made.
  HWND platformWindow = 41;
  RecordingWindowState windows;
};

/// A base part with a proxy, whose GetProxy calls go into the log.
class OpenPartWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    part = static_cast<KV_Part*>(somNew(KV_PartNewClass(0, 0)));
    KV_ObjectSetProxy(part, &proxy);
    session.windows.proxy = &proxy;
    // Installed after the part is created and given its proxy, so base calls made during the
    // set-up stay out of the log.
    KVSetBaseCallHook([this](KVBaseCall& call) { log.push_back(call.method); });
  }
  void TearDown() override {
    // The hook captures the fixture, so it must not stay installed once the test is over.
    KVSetBaseCallHook(nullptr);
    somFree(part);
  }
  Environment* ev = somGetGlobalEnvironment();
  KV_Part* part = nullptr;
  KVLPart proxy{nullptr, nullptr, 3, "Test:Kind"};
  Log log;
  // Declared after log because members are initialised in that order and the session keeps a
  // reference to it.
  RecordingSession session{log};
};

TEST_F(OpenPartWindowTest, MakesOpensShowsAndSelectsTheWindowInOrder) {
  EXPECT_EQ(KVOpenPartWindow(part, ev, &session, 320, 200), 7u);
  // The whole log is compared, so an extra, missing or reordered step fails the test, as does a
  // base call other than GetProxy.
  EXPECT_EQ(log, (Log{"CreatePlatformWindow 0,0,320,200", "GetProxy", "CreateWindow 41 proxy",
                      "Open", "Show", "Select"}));
}

TEST_F(OpenPartWindowTest, AnswersZeroAndGoesNoFurtherWhenAWindowIsNotMade) {
  // Each case stops at a different point. Without a platform window the proxy is not even asked
  // for; when the registry refuses, the log ends at CreateWindow and no window is opened, shown or
  // selected.
  struct Case {
    const char* what;
    HWND platformWindow;
    bool registryMakes;
    Log steps;
  } cases[] = {
      {"no platform window", NULLHANDLE, true, {"CreatePlatformWindow 0,0,200,150"}},
      {"the registry refuses",
       41,
       false,
       {"CreatePlatformWindow 0,0,200,150", "GetProxy", "CreateWindow 41 proxy"}},
  };
  for (const Case& c : cases) {
    // Both cases use the same session and log, so the steps of the first must be cleared before
    // the second is compared.
    log.clear();
    session.platformWindow = c.platformWindow;
    session.windows.makes = c.registryMakes;
    EXPECT_EQ(KVOpenPartWindow(part, ev, &session, 200, 150), 0u) << c.what;
    EXPECT_EQ(log, c.steps) << c.what;
  }
}

/// A facet on no window: only its content transform is asked for.
class TransformFacet final : public KVLPlatFacet {
public:
  KVLFrame* GetFrame() override { return nullptr; }
  KVLPlatCanvas* GetCanvas() override { return nullptr; }
  KVLPlatWindow* GetWindow() override { return nullptr; }
  KVLPlatShape* GetAggregateClipShape() override { return nullptr; }
  KVLPlatTransform* GetContentTransform() override { return &content; }
  KVLPlatFacet* GetContainingFacet() override { return nullptr; }
  // Answers the same transform as GetContentTransform, so this facet cannot tell which of the two
  // a caller used.
  KVLPlatTransform* GetExternalTransform() override { return &content; }
  KVLPlatTransform content;
};

TEST(UseFrameCoordinatesTest, ReplacesTheModelTransformWithTheContentTransformIn16_16) {
  PixelSurface surface(8, 8);
  HPS hps = KvCreatePS(surface);
  ASSERT_NE(hps, NULLHANDLE);
  // Sets a scale of 3.0 (3 << 16 in 16.16) and an x offset of 100 beforehand. If the new transform
  // were combined with this one instead of replacing it, the values read back would differ.
  MATRIXLF earlier = {};
  earlier.fxM11 = earlier.fxM22 = 3 << 16;
  earlier.lM31 = 100;
  earlier.lM33 = 1;
  ASSERT_EQ(GpiSetModelTransformMatrix(hps, 9, &earlier, TRANSFORM_REPLACE), GPI_OK);

  TransformFacet facet;
  MATRIXLF* content = facet.content.GetPlatformTransform();
  // The content matrix holds its scale and shear as whole numbers, so 2 here must come back as 2
  // << 16, which is 131072. The four values differ, so swapped elements or a lost sign would show.
  content->fxM11 = 2;
  content->fxM12 = -1;
  content->fxM21 = 1;
  content->fxM22 = -2;
  content->lM31 = 5;
  content->lM32 = -3;
  ASSERT_TRUE(KVUseFrameCoordinates(hps, &facet));

  MATRIXLF model = {};
  ASSERT_EQ(GpiQueryModelTransformMatrix(hps, 9, &model), GPI_OK);
  EXPECT_EQ(model.fxM11, 2 << 16);
  EXPECT_EQ(model.fxM12, -65536); // the scale and shear in 16.16, signs kept
  EXPECT_EQ(model.fxM21, 1 << 16);
  EXPECT_EQ(model.fxM22, -2 * 65536);
  // Only the 2 by 2 part is converted: 5 stays 5 and does not become 327680.
  EXPECT_EQ(model.lM31, 5); // the translation in whole units, as it was
  EXPECT_EQ(model.lM32, -3);
  EXPECT_EQ(model.lM33, 1);
  KvDestroyPS(hps);

  // Uses the handle after KvDestroyPS on purpose: the function must report the failure to its
  // caller.
  EXPECT_FALSE(KVUseFrameCoordinates(hps, &facet)) << "a destroyed presentation space";
}

} // namespace
