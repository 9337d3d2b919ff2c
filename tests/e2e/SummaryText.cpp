//===- tests/e2e/SummaryText.cpp - Summaries read back from the log -------===//

#include "SummaryText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

namespace e2e {

namespace {

// Turns the summaries in a log into rows that tests can compare. SummariesIn starts a Summary at
// each document line and fills the latest one from the lines after it. Frame lines go through
// rowOf, which works out a frame's box and visible part from its container's row or its window's
// size, so a window's line must come before its frames and a container before what it holds.
// SummaryBefore and ExpectReopened work on the result.
const std::regex kFrameLine(
    R"(^frame (\S+): window (\S+), )"
    R"((root|placed at (-?\d+),(-?\d+)|embedded in (\S+) at (-?\d+),(-?\d+)), (\d+)x(\d+), )"
    R"((?:part (\S+), )?(?:colour (#[0-9A-F]{6}), )?view (\S+), presentation (\S+))"
    R"((?:, active (yes|no), needs-activating (yes|no))?$)");
const std::regex kPartLine(R"(^part: \S+, colour (#[0-9A-F]{6}), \d+ display frames?$)");
const std::regex kWindowLine(R"(^window (\S+): (\d+)x(\d+), \S+$)");

WindowRect cut(const WindowRect& a, const WindowRect& b) {
  WindowRect r{std::max(a.left, b.left), std::max(a.bottom, b.bottom), std::min(a.right, b.right),
               std::min(a.top, b.top)};
  // Boxes that only touch give the all-zero box, as right and top are exclusive. Cutting anything
  // with that box gives it again, so nothing inside a hidden frame counts as visible.
  return r.left < r.right && r.bottom < r.top ? r : WindowRect{};
}

/// The row of a frame line; `containing` is the row of the frame it is
/// embedded in, when it is and that frame came before, `window` its
/// window's box.
FrameRow rowOf(const std::smatch& m, const FrameRow* containing, const WindowRect& window) {
  FrameRow row;
  row.name = m[1];
  row.window = m[2];
  row.root = m[3] == "root";
  row.container = m[6];
  // Groups 4 and 5 hold a placed frame's origin, 7 and 8 an embedded frame's; a container name in
  // group 6 tells which alternative matched.
  const int at = row.container.empty() ? 4 : 7;
  if (!row.root) {
    row.x = std::stoi(m[at]);
    row.y = std::stoi(m[at + 1]);
  }
  row.width = std::stoi(m[9]);
  row.height = std::stoi(m[10]);
  // An optional group that took no part in the match reads as "", so absent flags become false.
  row.kind = m[11];
  row.colour = m[12];
  row.view = m[13];
  row.presentation = m[14];
  row.active = m[15] == "yes";
  row.needsActivating = m[16] == "yes";
  // A frame at 20,20 sized 70x50, in a container whose box starts at 150,100, gets the box from
  // 170,120 to 240,170.
  const int left = row.x + (containing ? containing->box.left : 0);
  const int bottom = row.y + (containing ? containing->box.bottom : 0);
  row.box = {left, bottom, left + row.width, bottom + row.height};
  row.visible = cut(row.box, containing ? containing->visible : window);
  return row;
}

bool startsWith(const std::string& line, const std::string& prefix) {
  return line.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

bool FrameRow::Painted() const {
  return view == "Kelvora:ViewAs:Frame" && presentation == "TovelPart:Presentation:Normal";
}

// The pointer is into `frames`, so it holds only until that vector grows or goes away.
const FrameRow* Summary::Find(const std::string& frame) const {
  for (const FrameRow& row : frames)
    if (row.name == frame)
      return &row;
  return nullptr;
}

std::vector<FrameRow> Summary::FramesOf(const std::string& window) const {
  std::vector<FrameRow> rows;
  for (const FrameRow& row : frames)
    if (row.window == window)
      rows.push_back(row);
  return rows;
}

std::vector<Summary> SummariesIn(const std::string& log) {
  std::vector<Summary> summaries;
  std::istringstream in(log);
  std::smatch m;
  std::map<std::string, WindowRect> windows;
  for (std::string line; std::getline(in, line);) {
    if (startsWith(line, "document: ")) {
      summaries.push_back({line.substr(10), "", {}, ""});
      // Window names can recur in the next summary, so sizes must not carry over.
      windows.clear();
    }
    else if (summaries.empty())
      continue;
    else if (std::regex_match(line, m, kPartLine))
      summaries.back().partColour = m[1];
    else if (std::regex_match(line, m, kWindowLine))
      windows[m[1]] = {0, 0, std::stoi(m[2]), std::stoi(m[3])};
    else if (std::regex_match(line, m, kFrameLine))
      summaries.back().frames.push_back(
          rowOf(m, summaries.back().Find(m[6]), windows[m[2]]));
    else if (startsWith(line, "selection focus: "))
      summaries.back().selectionFocus = line.substr(17);
  }
  return summaries;
}

std::optional<Summary> SummaryBefore(const std::string& log, const std::string& marker) {
  // The marker must fill a whole line, and its first occurrence counts. Cutting at `at + 1` keeps
  // the newline that ends the line before it.
  std::size_t at = log.find("\n" + marker + "\n");
  if (at == std::string::npos)
    return std::nullopt;
  std::vector<Summary> before = SummariesIn(log.substr(0, at + 1));
  if (before.empty())
    return std::nullopt;
  return before.back();
}

void PrintTo(const FrameRow& row, std::ostream* out) {
  const std::string at = std::to_string(row.x) + "," + std::to_string(row.y);
  *out << row.name << ": window " << row.window << ", "
       << (row.root                    ? "root"
           : row.container.empty() ? "placed at " + at
                                       : "embedded in " + row.container + " at " + at)
       << ", " << row.width << "x" << row.height << ", colour " << row.colour << ", view "
       << row.view << ", presentation " << row.presentation << ", active " << row.active
       << ", needs-activating " << row.needsActivating;
}

void ExpectReopened(const Summary& saved, const Summary& reopened) {
  ASSERT_EQ(reopened.frames.size(), saved.frames.size());
  for (const FrameRow& before : saved.frames) {
    SCOPED_TRACE("frame " + before.name);
    const FrameRow* after = reopened.Find(before.name);
    ASSERT_NE(after, nullptr);
    FrameRow expected = before;
    expected.active = false;
    // A frame saved as active yes, needs-activating no is expected back as no, yes; one with both
    // off stays so.
    expected.needsActivating = before.active || before.needsActivating;
    EXPECT_EQ(*after, expected);
  }
}

} // namespace e2e
