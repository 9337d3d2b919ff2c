//===- tests/framework/DragTest.cpp - Dragging a frame over facets --------===//
//
// A frame dragged over a window whose root frame embeds a colour box, test
// parts that answer as each case says, a frame that is not droppable, and
// the dragged frame with one embedded in it: the calls the drag makes on the
// parts, in order, with their answers.
//
//===----------------------------------------------------------------------===//
#include "FrameworkTestSupport.h"
#include "Geometry.h"
#include "TestPartSupport.h"

#include "framework/Drag.h"
#include "framework/Windows.h"
#include "kvl/KVLEvent.h"
#include "part/BaseClassHost.h"
#include "part/PartDefinition.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

/// What the drag and the test parts reported, in order.
using CallLog = std::vector<std::string>;

// Declared ahead because TestPartData points to it, while TestPart itself needs the part class
// that is generated from TestPartData.
class TestPart;

// The instance data of the part object: a plain pointer back to the C++ object whose members set
// its answers. It owns nothing.
struct TestPartData {
  TestPart* self;
};

// clang-format off
#define DRAGTESTPART_METHODS(NEW, OVERRIDE, FORWARD)                            \
  OVERRIDE(AddDisplayFrame)                                                     \
  OVERRIDE(RemoveDisplayFrame, GiveUpFrame)                                     \
  OVERRIDE(CloseDisplayFrame, GiveUpFrame)                                      \
  OVERRIDE(RemoveEmbeddedFrame)                                                 \
  OVERRIDE(DragEnter)                                                           \
  OVERRIDE(DragWithin)                                                          \
  OVERRIDE(Drop)
// clang-format on

} // namespace

// Stands outside the unnamed namespace, which is closed before it and opened again after it. The
// functions named in the method list follow further down, and KV_PART_DEFINE comes after them.
KV_PART_CLASS(DragTestPart, KV_Part, TestPartData, DRAGTESTPART_METHODS)

namespace {

// The same value the colour box answers to DragEnter in the cases below. Giving it to "other"
// shows that the drag reacts to the answer and not to the kind of part.
constexpr KVLULong kNeverDrop = 0xBFFF0003;

/// A part object of a test-only class: lists its display frames (one
/// reference each, droppable unless told otherwise), answers the drag as
/// set, notes where a drop landed, and takes an embedded frame away when
/// asked.
class TestPart {
public:
  // Makes an instance of the test class and hands it `this`, which is how Self finds its way back
  // from a method call to this object.
  TestPart(Draft& draft, CallLog& log, std::string name)
      : fObject(static_cast<KV_Part*>(somNew(DragTestPartNewClass(0, 0))), draft,
                "Test:Kind:Drag", this),
        fLog(log), fName(std::move(name)) {}

  KVLPart* Proxy() { return fObject.Proxy(); }
  // Used by RemoveEmbeddedFrame alone. The drag's own calls are logged by its observer, so noting
  // them here as well would put them in the log twice.
  void Note(const char* method) { fLog.push_back(fName + "." + method); }

  // Read once for each frame, when AddDisplayFrame runs. It must be set before the frame is made;
  // changing it later leaves existing frames as they are.
  bool droppable = true;
  KVLULong enter = 1, within = 1; ///< DragEnter's and DragWithin's answers
  KVLDropResult drop = kKVLDropSucceed;
  // Makes Drop raise before it records anything, so droppedOn and the other notes keep their
  // earlier values.
  bool dropRaises = false;
  KVLFrame* droppedOn = nullptr; ///< the facet's frame Drop was given
  POINTL droppedAt{-1, -1};      ///< the point Drop was given, whole units
  bool embeds = false; ///< Drop embeds a frame of the item's part in the target
  KVLDragOperation operation = kKVLDragCopy;
  KVLPart* draggedPart = nullptr;
  DisplayFrameList frames;

private:
  TestPartObject<DragTestPart> fObject;
  CallLog& fLog;
  std::string fName;
};

// Every method below starts from the part object it was called on and reaches its settings through
// this pointer.
TestPart& Self(KV_Part* somSelf) {
  return *DragTestPart::DataOf(static_cast<DragTestPart*>(somSelf))->self;
}

void AddDisplayFrame(KV_Part* somSelf, Environment*, KVLFrame* frame) {
  Self(somSelf).frames.Add(frame);
  frame->SetDroppable(Self(somSelf).droppable ? kKVLTrue : kKVLFalse);
}

// Serves both RemoveDisplayFrame and CloseDisplayFrame, as the method list maps the two to it.
void GiveUpFrame(KV_Part* somSelf, Environment*, KVLFrame* frame) {
  Self(somSelf).frames.GiveUp(frame);
}

// The container's side of a completed move: it notes the call and then takes the frame out of the
// draft. That removal is why the page has one embedded frame fewer after a move to another part.
void RemoveEmbeddedFrame(KV_Part* somSelf, Environment*, KVLFrame* embeddedFrame) {
  Self(somSelf).Note("RemoveEmbeddedFrame");
  embeddedFrame->GetDraft()->RemoveFrame(embeddedFrame);
}

KVLULong DragEnter(KV_Part* somSelf, Environment*, KVLDragItemIterator*, KVLPlatFacet*,
                   KVLPoint*) {
  return Self(somSelf).enter;
}

KVLULong DragWithin(KV_Part* somSelf, Environment*, KVLDragItemIterator*, KVLPlatFacet*,
                    KVLPoint*) {
  return Self(somSelf).within;
}

KVLDropResult Drop(KV_Part* somSelf, Environment*, KVLDragItemIterator* dropInfo,
                   KVLPlatFacet* facet, KVLPoint* where) {
  TestPart& self = Self(somSelf);
  if (self.dropRaises)
    THROW(kKVLErrInvalidFrame, "the test part's Drop raises");
  self.droppedOn = facet->GetFrame();
  // The point arrives in fixed-point form with the whole units in the upper 16 bits. A coordinate
  // of 120 comes as 0x780000, and shifting it right by 16 gives 120 again.
  self.droppedAt = {where->x >> 16, where->y >> 16};
  KVLFrame* item = dropInfo->First();
  self.operation = dropInfo->GetOperation();
  self.draggedPart = dropInfo->GetPart();
  if (self.embeds) {
    // Embeds the item's part in the target at 1,1, using the shape of the item's frame. The drop
    // point plays no part in it. The reference CreateFrame hands out is given back at once, as in
    // Embed.
    KVLPlatTransform place = KVLPlatTransform::Translation(1, 1);
    facet->GetFrame()->GetDraft()->CreateFrame(facet->GetFrame(), item->GetFrameShape(), &place,
                                               item->GetPart(), kKVLNullTypeToken,
                                               kKVLNullTypeToken, 0, kKVLFalse)->Release();
  }
  return self.drop;
}

} // namespace

// Has to follow the functions above, since the method list refers to them by name.
KV_PART_DEFINE(DragTestPart, DRAGTESTPART_METHODS)

namespace {

/// A new frame of `part` embedded in `container` at `offset`; borrowed.
Frame* Embed(Draft& draft, KVLFrame* container, KVLPart* part, const RECTL& shape, POINTL offset) {
  KVLPlatShape frameShape(shape);
  KVLPlatTransform transform = KVLPlatTransform::Translation(offset.x, offset.y);
  Frame* frame = draft.CreateFrame(container, &frameShape, &transform, part, kKVLNullTypeToken,
                                   kKVLNullTypeToken, 0, kKVLFalse);
  frame->Release(); // its part holds it
  return frame;
}

// Window points of the scene below.
constexpr POINTL kOnBox{20, 20}, kOnBoxToo{30, 30}, kOnOther{110, 20}, kOnOtherToo{120, 30},
    kOnPage{180, 180}, kOnChild{20, 110}, kOnFlat{110, 110}, kOffWindow{250, 250};

/// A 200x200 window on a test page; its root frame embeds a colour box at
/// 10,10, a test part "other" at 100,10, a frame "flat" that is not
/// droppable at 100,100, and the frame "dragged" at 10,100 with a frame
/// "child" embedded in it at 5,5.
struct Scene {
  Scene(Session& session, Draft& draft, CallLog& log)
      : page(draft, log, "page"), other(draft, log, "other"), flat(draft, log, "flat"),
        source(draft, log, "source"), inner(draft, log, "inner") {
    // Must come before Embed makes a frame of this part, because AddDisplayFrame copies the flag
    // to the frame at that moment.
    flat.droppable = false;
    const HWND hwnd = session.CreatePlatformWindow({0, 0, 200, 200});
    window = session.GetWindows().FindWindow(
        session.GetWindows().CreateWindow(hwnd, page.Proxy())->GetID());
    window->Open();
    root = static_cast<Frame*>(window->GetRootFrame());
    // lineOf looks frames up with at(), which throws for a frame not in the map, so each frame the
    // drag may report needs a name here.
    names[root] = "page";
    // The offsets and sizes fix what the window points hit. The box covers 10 to 60 both ways, so
    // 20,20 and 30,30 lie on it; "other" covers 100 to 150 across and 10 to 60 the other way.
    names[Embed(draft, root, draft.CreatePart(kTovelKind), {0, 0, 50, 50}, {10, 10})] = "box";
    names[Embed(draft, root, other.Proxy(), {0, 0, 50, 50}, {100, 10})] = "other";
    names[Embed(draft, root, flat.Proxy(), {0, 0, 50, 50}, {100, 100})] = "flat";
    dragged = Embed(draft, root, source.Proxy(), {0, 0, 40, 40}, {10, 100});
    names[dragged] = "dragged";
    // Offsets add up through the containers: 10+5 and 100+5 put the child at 15,105 with a side of
    // 10, so the point 20,110 lies on it and not merely on the dragged frame.
    names[Embed(draft, dragged, inner.Proxy(), {0, 0, 10, 10}, {5, 5})] = "child";
  }

  TestPart page, other, flat, source, inner;
  Window* window;
  Frame* root;
  Frame* dragged;
  std::map<KVLFrame*, std::string> names;
};

using DragTest = FrameworkTest;

/// The observer's line for one call: "Method frame answer".
std::string lineOf(const Scene& scene, const DragCall& call) {
  // Room for "0x", eight hexadecimal digits and the terminator, which is 11 characters.
  char answer[16];
  std::snprintf(answer, sizeof answer, "0x%X", static_cast<unsigned>(call.answer));
  return std::string(call.method) + " " + scene.names.at(call.frame) + " " + answer;
}

// Moves the pointer along each path, then drops or cancels, and compares the complete log. The
// observer and the page part write to the same log, so the order between the drag's calls and the
// container's RemoveEmbeddedFrame is checked as well.
TEST_F(DragTest, PartsUnderThePointerHearTheDragAsTheirAnswersAllow) {
  struct Case {
    const char* name;
    KVLULong enter, within; ///< "other"'s answers
    KVLDropResult drop;
    std::vector<POINTL> path;
    bool cancel;
    CallLog calls;
  };
  // In the crossing case the box is entered and answers never-drop; the next point leaves the box
  // and enters "other", which answers 0x2; the last leaves "other" and enters the page, which
  // answers 0x1 and gets the Drop. As the page already contains the dragged frame, no
  // RemoveEmbeddedFrame follows.
  const Case cases[] = {
      {"the colour box answers never-drop: no DragWithin, no Drop, the drop fails",
       1, 1, kKVLDropSucceed, {kOnBox, kOnBoxToo, kOnBox}, false,
       {"DragEnter box 0xBFFF0003", "DragLeave box 0x0", "DropCompleted dragged 0x0"}},
      {"a part that takes the drop hears DragWithin, then Drop; the move leaves the container",
       1, 1, kKVLDropSucceed, {kOnOther, kOnOtherToo}, false,
       {"DragEnter other 0x1", "DragWithin other 0x1", "Drop other 0x1",
        "page.RemoveEmbeddedFrame", "DropCompleted dragged 0x1"}},
      {"crossing facets leaves each before entering the next; a drop in the container stays",
       0x2, 0x2, kKVLDropSucceed, {kOnBox, kOnOther, kOnPage}, false,
       {"DragEnter box 0xBFFF0003", "DragLeave box 0x0", "DragEnter other 0x2",
        "DragLeave other 0x0", "DragEnter page 0x1", "Drop page 0x1",
        "DropCompleted dragged 0x1"}},
      {"never-drop answered to DragWithin ends the DragWithin calls",
       1, kNeverDrop, kKVLDropSucceed, {kOnOther, kOnOtherToo, kOnOther}, false,
       {"DragEnter other 0x1", "DragWithin other 0xBFFF0003", "DragLeave other 0x0",
        "DropCompleted dragged 0x0"}},
      {"\"not this operation\" and \"not here\" get no Drop, as never-drop", 0x2, 0,
       kKVLDropSucceed, {kOnOther, kOnOtherToo}, false,
       {"DragEnter other 0x2", "DragWithin other 0x0", "DragLeave other 0x0",
        "DropCompleted dragged 0x0"}},
      {"the last answer counts: drop after not-this-operation", 0x2, 1, kKVLDropSucceed,
       {kOnOther, kOnOtherToo}, false,
       {"DragEnter other 0x2", "DragWithin other 0x1", "Drop other 0x1",
        "page.RemoveEmbeddedFrame", "DropCompleted dragged 0x1"}},
      {"a refused Drop takes nothing away", 1, 1, kKVLDropFail, {kOnOther}, false,
       {"DragEnter other 0x1", "Drop other 0x0", "DropCompleted dragged 0x0"}},
      {"the dragged frame, what it embeds and a frame not droppable pass on to the container",
       1, 1, kKVLDropSucceed, {kOnChild, kOnFlat}, false,
       {"DragEnter page 0x1", "DragWithin page 0x1", "Drop page 0x1",
        "DropCompleted dragged 0x1"}},
      {"released off the window: nobody hears a drop", 1, 1, kKVLDropSucceed,
       {kOnOther, kOffWindow}, false,
       {"DragEnter other 0x1", "DragLeave other 0x0", "DropCompleted dragged 0x0"}},
      {"a cancelled drag leaves the target", 1, 1, kKVLDropSucceed, {kOnOther}, true,
       {"DragEnter other 0x1", "DragLeave other 0x0", "DropCompleted dragged 0x0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Draft& draft = DraftWithFrames({});
    CallLog log;
    {
      // The scene holds the test parts, and its block ends after the window and the draft are
      // closed. The parts are therefore still there when closing makes the framework give up their
      // frames.
      Scene scene(*session, draft, log);
      scene.other.enter = c.enter;
      scene.other.within = c.within;
      scene.other.drop = c.drop;
      // Taken before the drag, because a move may take the dragged frame out of the page.
      const std::size_t pageFrames = scene.root->GetEmbeddedFrames().size();
      {
        Drag drag(*session, *scene.dragged, kKVLDragMove,
                  [&](const DragCall& call) { log.push_back(lineOf(scene, call)); });
        for (POINTL at : c.path) {
          drag.MoveTo(*scene.window, at);
          drag.CheckInvariants();
        }
        if (c.cancel)
          drag.Cancel();
        else
          drag.Drop();
        drag.CheckInvariants();
        // By now the drag has been dropped or cancelled. Another Drop must fail, and the MoveTo
        // after it must reach no part.
        EXPECT_EQ(drag.Drop(), kKVLDropFail) << "an ended drag drops nothing more";
        drag.MoveTo(*scene.window, kOnOther);
      }
      // Compared after the drag is destroyed, so a stray call from the second Drop, the late
      // MoveTo or the destructor would appear as an extra line.
      EXPECT_EQ(log, c.calls);
      // Whether a frame should be gone is read from the expected calls, which keeps the table and
      // the count from disagreeing.
      const bool movedAway = std::find(c.calls.begin(), c.calls.end(),
                                       "page.RemoveEmbeddedFrame") != c.calls.end();
      EXPECT_EQ(scene.root->GetEmbeddedFrames().size(),
                pageFrames - (movedAway ? 1 : 0));
      scene.window->CheckInvariants();
      session->GetWindows().CloseWindow(scene.window);
      CloseCleanly(draft);
    }
  }
}

TEST_F(DragTest, DropGetsTheTargetFacetTheWindowPointAndTheItems) {
  Draft& draft = DraftWithFrames({});
  CallLog log;
  {
    Scene scene(*session, draft, log);
    KVLFrame* other = scene.window->FindInnermostFacet(kOnOther)->GetFrame();
    {
      scene.other.dropRaises = true;
      // A drag whose target raises must still end properly: the error reaches the caller, the
      // target is given up, and a further Drop answers failure.
      Drag raising(*session, *scene.dragged, kKVLDragMove, nullptr);
      raising.MoveTo(*scene.window, kOnOther);
      EXPECT_EQ(RaisedBy([&] { raising.Drop(); }).code, kKVLErrInvalidFrame);
      raising.CheckInvariants();
      EXPECT_EQ(raising.GetTargetFrame(), nullptr) << "the drag is over, its target given back";
      EXPECT_EQ(raising.Drop(), kKVLDropFail);
      // Lets the next drag succeed. The dragged frame is still in the page, since the raising Drop
      // took nothing away, so the same scene can be used again.
      scene.other.dropRaises = false;
    }
    {
      Drag drag(*session, *scene.dragged, kKVLDragMove, nullptr);
      drag.MoveTo(*scene.window, kOnOther);
      EXPECT_EQ(drag.GetTargetFrame(), other);
      EXPECT_FALSE(drag.IsOverNeverDrop());
      // Going over the box and back shows that the never-drop state belongs to the current target:
      // it is set over the box and does not prevent the Drop on "other" afterwards.
      drag.MoveTo(*scene.window, kOnBox);
      EXPECT_TRUE(drag.IsOverNeverDrop());
      drag.MoveTo(*scene.window, kOnOtherToo);
      EXPECT_EQ(drag.Drop(), kKVLDropSucceed);
    }
    EXPECT_EQ(scene.other.droppedOn, other);
    // The point stays 120,30. Measured from the frame's own corner at 100,10 it would have been
    // 20,20.
    EXPECT_EQ(scene.other.droppedAt, kOnOtherToo) << "window coordinates, as a click's";
    EXPECT_EQ(scene.other.operation, kKVLDragMove);
    EXPECT_EQ(scene.other.draggedPart, scene.source.Proxy());
    // The root frame lies in no other frame. The constructor itself raises, so no drag object
    // comes into being.
    EXPECT_EQ(RaisedBy([&] {
                Drag(*session, *scene.root, kKVLDragMove,
                     nullptr);
              }).code,
              kKVLErrInvalidFrame)
        << "only an embedded frame is dragged";

    session->GetWindows().CloseWindow(scene.window);
    CloseCleanly(draft);
  }
}

// Gives the drag a copier, a function that makes the frame to be dropped, and checks when it is
// called and what becomes of its frame. The source frame must stay in the page in every case.
TEST_F(DragTest, ACopyDropsTheCopiersFrameAndLeavesTheSource) {
  struct Case {
    const char* name;
    std::vector<POINTL> path;
    bool embeds; ///< "other"'s Drop embeds the item
    KVLDropResult drop;
    int copies;          ///< how many times the copier was asked
    bool copyStays;      ///< the copy is embedded in "other"'s frame afterwards
  };
  const Case cases[] = {
      {"the target embeds the copy's own frame", {kOnOther}, true, kKVLDropSucceed, 1, true},
      {"a copy the target did not embed is given back", {kOnOther}, false, kKVLDropSucceed, 1,
       false},
      {"a refusing target embeds nothing and the copy goes", {kOnOther}, false, kKVLDropFail, 1,
       false},
      {"over never-drop no copy is made", {kOnBox}, true, kKVLDropSucceed, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Draft& draft = DraftWithFrames({});
    CallLog log;
    {
      Scene scene(*session, draft, log);
      TestPart copied(draft, log, "copied");
      scene.other.embeds = c.embeds;
      scene.other.drop = c.drop;
      int copies = 0;
      // Set by the copier. It is read again only when the copy stays, because a copy that was
      // given back may no longer exist.
      Frame* made = nullptr;
      const std::size_t pageFrames = scene.root->GetEmbeddedFrames().size();
      KVLFrame* otherFrame = scene.window->FindInnermostFacet(kOnOther)->GetFrame();
      {
        Drag drag(
            *session, *scene.dragged, kKVLDragMove, nullptr, [&](Draft& destination) {
              EXPECT_EQ(&destination, &draft) << "the copy is made in the target's draft";
              ++copies;
              // The copy starts as a display frame of its part with no containing frame. The
              // reference from CreateFrame is not released here but goes to the drag along with
              // the frame.
              made = destination.CreateFrame(copied.Proxy(), {0, 0, 20, 20}, FrameRole::kNotRoot);
              destination.AddDisplayFrame(made);
              return made;
            });
        // The drag was made as a move. The operation set here is the one that counts: the copier
        // is asked, and the target sees a copy.
        drag.SetOperation(kKVLDragCopy);
        for (POINTL at : c.path)
          drag.MoveTo(*scene.window, at);
        drag.Drop();
        drag.CheckInvariants();
      }
      EXPECT_EQ(copies, c.copies);
      if (copies) {
        EXPECT_EQ(scene.other.operation, kKVLDragCopy);
        EXPECT_EQ(scene.other.draggedPart, copied.Proxy()) << "Drop's item is the copy";
      }
      // When "other" embeds the item the count is 1 and not 2: its CreateFrame call took the
      // copier's frame itself instead of adding a second one. The containing frame checked next
      // confirms it.
      EXPECT_EQ(copied.frames.Frames().size(), c.copyStays ? 1u : 0u)
          << "a copy not embedded is given back";
      if (c.copyStays) {
        EXPECT_EQ(made->GetContainingFrame(), otherFrame);
      }
      EXPECT_EQ(scene.root->GetEmbeddedFrames().size(), pageFrames) << "the source stays";
      // Taking the frame out of its container belongs to a move, so a copy must never ask for it,
      // even when the drop succeeds.
      EXPECT_EQ(std::count(log.begin(), log.end(), "page.RemoveEmbeddedFrame"), 0);
      scene.window->CheckInvariants();
      session->GetWindows().CloseWindow(scene.window);
      CloseCleanly(draft);
    }
  }
}

} // namespace
