//===- kelvora/Summary.cpp - The state of a document, as the user reads it ===//

#include "Summary.h"

#include "NamedFrames.h"
#include "PartState.h"
#include "Syntax.h"

#include "framework/Arbitrator.h"
#include "framework/Draft.h"
#include "framework/Frame.h"
#include "framework/Session.h"
#include "kvl/KVLPart.h"
#include "kvl/KVLStdProps.h"
#include "support/Text.h"

#include <algorithm>
#include <cstdint>

namespace {

// Spells a flag as the word the frame line prints, so "active no" and "needs-activating no" are
// read directly.
std::string yesNo(bool flag) { return flag ? "yes" : "no"; }

/// Names and type strings come back from documents as they were stored:
/// control characters are masked, so each stays on its line.
std::string printable(std::string text) {
  return text.empty() ? "(unnamed)" : MaskControlCharacters(std::move(text));
}

// The null token is settled here and never looked up. A token for which the session has no string
// reads "unset" too, whereas one whose string exists but is empty reads "(unnamed)".
std::string tokenText(Session& session, KVLTypeToken token) {
  const char* text = token == kKVLNullTypeToken ? nullptr : session.GetString(token);
  return text ? printable(text) : "unset";
}

std::string partLine(Draft& draft) {
  KVLPart* part = draft.GetRootPart();
  if (!part)
    return "part: none";
  PartState state = *PartStateOf(part);
  std::string line = "part: " + printable(state.kind);
  if (state.tovel)
    line += ", colour " + FormatColour(state.tovel->colour) + ", " +
            std::to_string(state.tovel->displayFrames.size()) +
            (state.tovel->displayFrames.size() == 1 ? " display frame" : " display frames");
  return line;
}

std::string windowLine(Window* window) {
  return "window " + printable(window->GetName()) + ": " +
         FormatSize({window->GetWidth(), window->GetHeight()}) + ", " +
         (window->IsActive() ? "active" : "inactive");
}

/// `containerName` names the frame `shown` is embedded in, when it is.
std::string frameLine(Session& session, const NamedFrame& shown, const std::string& containerName) {
  RECTL box = shown.frame->GetFrameShape()->GetBoundingBox();
  std::string line =
      "frame " + printable(shown.name) + ": window " + printable(shown.window->GetName()) + ", ";
  if (shown.containing) {
    POINTL at = shown.frame->GetExternalOffset();
    line += "embedded in " + printable(containerName) + " at " + std::to_string(at.x) + "," +
            std::to_string(at.y);
  } else if (shown.placement) {
    POINTL at = shown.placement->GetOffset();
    line += "placed at " + std::to_string(at.x) + "," + std::to_string(at.y);
  } else {
    line += "root";
  }
  // Widened: nothing here may overflow, whatever the shape holds.
  line += ", " + std::to_string(std::int64_t{box.xRight} - box.xLeft) + "x" +
          std::to_string(std::int64_t{box.yTop} - box.yBottom);
  // A colour-box part's frames show their colour and flags; any other
  // part's frames show the part's kind, whose records the host cannot read.
  std::optional<PartState> part = PartStateOf(shown.frame->GetPart());
  std::optional<FrameState> info = FrameStateOf(shown.frame);
  // An embedded frame names its part's kind whatever it is: a document of
  // embedded frames holds parts of several kinds.
  if (part && (!part->tovel || shown.containing))
    line += ", part " + printable(part->kind);
  if (!part || part->tovel)
    line += ", colour " + (info ? FormatColour(info->colour) : std::string("none"));
  line += ", view " + tokenText(session, shown.frame->GetViewType());
  line += ", presentation " + tokenText(session, shown.frame->GetPresentation());
  if (info)
    line +=
        ", active " + yesNo(info->active) + ", needs-activating " + yesNo(info->needsActivating);
  else if (!part || part->tovel)
    line += ", no part info";
  return line;
}

std::string focusLine(Session& session, const std::vector<NamedFrame>& frames) {
  KVLFrame* owner =
      session.GetFocusArbitrator().GetFocusOwner(session.Tokenize(kKVLSelectionFocus));
  if (!owner)
    return "selection focus: none";
  std::optional<std::string> name = NameAmong(frames, owner);
  return name ? "selection focus: " + printable(*name) : "selection focus: a frame shown in no window";
}

} // namespace

void WriteSummary(Session& session, Draft& draft, const Log& log) {
  log.Line("document: " + draft.GetPath());
  log.Line(partLine(draft));
  for (Window* window : WindowsOf(session.GetWindows(), draft))
    log.Line(windowLine(window));
  std::vector<NamedFrame> frames = NamedFramesOf(session.GetWindows(), draft);
  for (const NamedFrame& shown : frames)
    log.Line(frameLine(session, shown, NameAmong(frames, shown.containing).value_or("")));
  log.Line(focusLine(session, frames));
}
