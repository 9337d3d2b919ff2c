//===- kelvora/Clipboard.cpp - The session's clipboard --------------------===//

#include "Clipboard.h"

#include "framework/Draft.h"
#include "framework/Frame.h"
#include "framework/Session.h"

#include <cassert>
#include <utility>

namespace {

/// The frame stored in unit `id` of `draft`, read, referenced.
Frame* readFrame(Draft& draft, KVLID id) { return static_cast<Frame*>(draft.GetFrame(id)); }

} // namespace

Clipboard::Clipboard(Session& session) : fSession(session) {}

Clipboard::~Clipboard() { Empty(); }

void Clipboard::Take(Draft& source, Frame& frame) {
  Draft& taken = fSession.NewDraft();
  Frame* copy = nullptr;
  try {
    copy = readFrame(taken, source.CopyFrameInto(frame, taken));
  } catch (...) {
    fSession.CloseDraft(taken);
    throw;
  }
  Empty();
  fDraft = &taken;
  fFrame = copy;
}

Frame* Clipboard::CopyInto(Draft& destination) {
  assert(!IsEmpty() && "CopyInto: the clipboard holds something");
  return readFrame(destination, fDraft->CopyFrameInto(*fFrame, destination));
}

void Clipboard::Empty() {
  if (Frame* frame = std::exchange(fFrame, nullptr))
    frame->Release();
  if (Draft* draft = std::exchange(fDraft, nullptr))
    fSession.CloseDraft(*draft);
}
