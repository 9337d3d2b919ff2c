//===- kelvora/Recovery.h - Unsaved changes kept beside the document ------===//
///
/// \file
/// While a viewer's document has unsaved changes, a recovery copy of it is
/// kept beside it (each open document its own), `.NAME.recovery` for a document NAME: a normal document
/// file, written whole (support/AtomicFile.h) after each change, removed
/// once the changes are saved or discarded. A copy left by a viewer that
/// ended without either (killed, crashed, the machine stopped) is offered
/// the next time the document is opened for viewing.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Host.h"
#include "Log.h"

#include <ostream>
#include <string>

/// What is done with a recovery copy offered when the document opens.
enum class RecoveryChoice {
  kAsk,     ///< the person is asked (the viewer's question)
  kRecover, ///< the copy's content opens as the document
  kDiscard, ///< the copy is deleted and the document opens as saved
};

/// Where the recovery copy of `document` lives: `.NAME.recovery` in the
/// document's directory, NAME the document's file name.
std::string RecoveryCopyPath(const std::string& document);

/// Whether a recovery copy of `document` is there to offer: a file at
/// RecoveryCopyPath at least as new as the document. An older one holds
/// changes the document has been saved over since, and is not offered.
bool HasRecoveryCopy(const std::string& document);

/// Opens `document` in `host`, answering `choice` (kRecover or kDiscard)
/// for its recovery copy when HasRecoveryCopy, each in one line of `log`:
/// kRecover opens the copy as the document (Host::OpenCopyAs: unsaved until
/// Save writes the document), kDiscard deletes the copy. A copy that does not
/// open is never deleted: it is moved aside to `.NAME.recovery.damaged`, one
/// line on `warnings` says so and why, and the document opens as saved.
/// Answers the file whose content opened: the copy when recovered, else
/// `document`. Raises HostError (one line) when a copy cannot be deleted or
/// set aside (a `.damaged` one is in the way), and as Host::OpenDocument does.
std::string OpenRecovering(Host& host, const std::string& document, RecoveryChoice choice,
                           const Log& log, std::ostream& warnings);

/// The recovery copy of one document open in a host, kept as it changes.
class RecoveryCopy {
public:
  /// Follows `document`, one of the host's open documents. Nothing written
  /// yet. A copy written is left where it is when the RecoveryCopy goes (a
  /// viewer that fails keeps the changes), until Discard.
  RecoveryCopy(Host& host, Draft& document) : fHost(host), fDocument(&document) {}
  RecoveryCopy(const RecoveryCopy&) = delete;
  RecoveryCopy& operator=(const RecoveryCopy&) = delete;

  /// After a change: while the document has unsaved changes, writes the
  /// copy beside the document's present path (and removes one it wrote
  /// beside an earlier path); once it has none, or is closed, removes the
  /// copy. A copy
  /// that cannot be written or removed is one line on `warnings` (the
  /// session goes on: the copy only guards against a crash).
  void Follow(std::ostream& warnings);
  /// Removes the copy it wrote: the changes are saved or given up.
  void Discard();

  /// The copy written last and still there, "" for none.
  const std::string& Written() const { return fWritten; }
  /// The document path it was written for.
  const std::string& WrittenFor() const { return fWrittenFor; }

private:
  Host& fHost;
  Draft* fDocument; ///< used only while the host has it open: it may be closed
  std::string fWritten;
  std::string fWrittenFor;
};

/// Asserts the invariants [R1]..[R2] (Recovery.cpp) of `copy`.
void CheckInvariants(const RecoveryCopy& copy);
