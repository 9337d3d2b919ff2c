//===- kelvora/Clipboard.h - The session's clipboard ----------------------===//
///
/// \file
/// What copy and cut put aside and paste brings back: a copy of one frame's
/// part, with what it references and the frame's own unit, in a draft of
/// its own that the session keeps, so it outlives the document it came
/// from. The copy is made live there (its part read from storage, listing
/// its frame, whose part info it reads back), as a reopened document is.
///
//===----------------------------------------------------------------------===//
#pragma once

class Draft;
class Frame;
class Session;

class Clipboard {
public:
  explicit Clipboard(Session& session);
  /// Closes the clipboard's draft.
  ~Clipboard();
  Clipboard(const Clipboard&) = delete;
  Clipboard& operator=(const Clipboard&) = delete;

  /// Replaces what the clipboard holds with a copy of the part of `frame`
  /// (a frame of `source`), through the part's CloneInto. On an error the
  /// clipboard keeps what it held; HostError when the part's copy does not
  /// list its frame's copy.
  void Take(Draft& source, Frame& frame);
  bool IsEmpty() const { return fFrame == nullptr; }
  /// A copy of what the clipboard holds, in `destination`: the frame's copy,
  /// read there (its part made, listing it), embedded in none, referenced
  /// (the caller releases it). Asserts that the clipboard is not empty;
  /// raises as Take.
  Frame* CopyInto(Draft& destination);

private:
  /// Gives back the clipboard's frame and closes its draft.
  void Empty();

  Session& fSession;
  Draft* fDraft = nullptr;
  Frame* fFrame = nullptr; ///< referenced; in fDraft
};
