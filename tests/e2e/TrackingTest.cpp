//===- tests/e2e/TrackingTest.cpp - The pointer over nested frames --------===//
//
// `pointer` moves the pointer over a page that embeds a colour box and a
// page holding a second one; the host's log says which frame was left and
// entered, and the colour box's trace says which of its mouse methods the
// framework reached (the pages trace nothing).
//
//===----------------------------------------------------------------------===//

#include "KelvoraRun.h"

#include <string>
#include <vector>

namespace e2e {
namespace {

/// The colour box's traced methods whose names begin with "Mouse", in order.
std::vector<std::string> tracedMouseMethods(const std::string& err) {
  std::vector<std::string> methods = TracedMethods(err);
  std::erase_if(methods, [](const std::string& method) { return !method.starts_with("Mouse"); });
  return methods;
}

/// What the host said of each `pointer` command.
std::vector<std::string> pointerLines(const std::string& log) {
  return LinesStarting(log, "pointer ");
}

const std::vector<std::string> kNestedBoxes = {
    "new t.kvd kind Kelvora:Kind:Page",
    "window main",
    "embed Torvo:Kind:Tovel as box in main at 20,20 size 100x80",
    "embed Kelvora:Kind:Page as inner in main at 150,20 size 100x100",
    "embed Torvo:Kind:Tovel as deep in inner at 10,10 size 40x40",
};

class TrackingTest : public E2ETest {};

TEST_F(TrackingTest, EnteringAnEmbeddedFrameLeavesItsContainer) {
  std::vector<std::string> lines = kNestedBoxes;
  lines.insert(lines.end(), {"trace 1", "pointer main 5,5", "pointer main 30,30",
                             "pointer main 31,30", "pointer main 170,40", "pointer main 200,100",
                             "pointer main 130,30", "pointer main out", "pointer main out",
                             "pointer main 5,5", "pointer main -1,5", "trace 0"});
  Outcome run = RunKelvora({"run", Script("t.kvs", lines).string()});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_EQ(pointerLines(run.out), (std::vector<std::string>{
                                       "pointer main 5,5: enters main",
                                       "pointer main 30,30: leaves main, enters box",
                                       "pointer main 31,30: within box",
                                       "pointer main 170,40: leaves box, enters deep",
                                       "pointer main 200,100: leaves deep, enters inner",
                                       "pointer main 130,30: leaves inner, enters main",
                                       "pointer main out: leaves main",
                                       "pointer main out: on no frame",
                                       "pointer main 5,5: enters main",
                                       "pointer main -1,5: leaves main",
                                   }));
  // Both colour boxes forward each call to the base class, tracing it.
  EXPECT_EQ(tracedMouseMethods(run.err),
            (std::vector<std::string>{"MouseEnter", "MouseWithin", "MouseLeave", "MouseEnter",
                                      "MouseLeave"}))
      << run.err;
}

// A frame taken out while the pointer is in it is forgotten: no MouseLeave
// reaches its part, and the next move enters what is under the pointer.
TEST_F(TrackingTest, AFrameRemovedUnderThePointerHearsNoLeave) {
  std::vector<std::string> lines = kNestedBoxes;
  lines.insert(lines.end(), {"pointer main 30,30", "trace 1", "remove-frame box",
                             "pointer main 31,30", "trace 0"});
  Outcome run = RunKelvora({"run", Script("t.kvs", lines).string()});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_EQ(pointerLines(run.out),
            (std::vector<std::string>{"pointer main 30,30: enters box",
                                      "pointer main 31,30: enters main"}));
  EXPECT_EQ(tracedMouseMethods(run.err), std::vector<std::string>{}) << run.err;
}

TEST_F(TrackingTest, ABadPointerLineSaysWhatIsWrong) {
  const std::pair<const char*, const char*> cases[] = {
      {"pointer main 5", "t.kvs:3: bad position '5'"},
      {"pointer main", "t.kvs:3: usage: pointer"},
      {"pointer nowhere 5,5", "t.kvs:3: no window named nowhere"},
  };
  for (const auto& [line, message] : cases) {
    Outcome run = RunKelvora(
        {"run", Script("t.kvs", {"new t.kvd kind Kelvora:Kind:Page", "window main", line})
                    .string()});
    EXPECT_NE(run.status, 0) << line;
    EXPECT_NE(run.err.find(message), std::string::npos) << line << ": " << run.err;
  }
}

} // namespace
} // namespace e2e
