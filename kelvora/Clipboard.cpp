//===- kelvora/Clipboard.cpp - The session's clipboard --------------------===//

#include "Clipboard.h"

#include "Errors.h"

#include "framework/Draft.h"
#include "framework/Frame.h"
#include "framework/Session.h"
#include "kvl/KVLPart.h"

#include <cassert>
#include <string>
#include <utility>

namespace {

/// The frame copied into unit `id` of `draft`, read, referenced. Raises
/// HostError, giving the reference back, when its part does not list it
/// (a part whose CloneInto leaves out its frames): such a copy cannot be
/// embedded.
Frame* readCopy(Draft& draft, KVLID id) {
  Frame* frame = static_cast<Frame*>(draft.GetFrame(id));
  if (!draft.IsListedByItsPart(frame)) {
    std::string kind = frame->GetPart()->GetKind();
    frame->Release();
    throw HostError("the part, of kind " + kind + ", does not read its copy back with its frame");
  }
  return frame;
}

} // namespace

Clipboard::Clipboard(Session& session) : fSession(session) {}

Clipboard::~Clipboard() { Empty(); }

void Clipboard::Take(Draft& source, Frame& frame) {
  Draft& taken = fSession.NewDraft();
  Frame* copy = nullptr;
  try {
    copy = readCopy(taken, source.CopyFrameInto(frame, taken));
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
  return readCopy(destination, fDraft->CopyFrameInto(*fFrame, destination));
}

void Clipboard::Empty() {
  if (Frame* frame = std::exchange(fFrame, nullptr))
    frame->Release();
  if (Draft* draft = std::exchange(fDraft, nullptr))
    fSession.CloseDraft(*draft);
}
