//===- kelvora/view/Viewer.h - Documents in desktop windows ---------------===//
///
/// \file
/// `kelvora view` shows each framework window of the open documents as a
/// desktop window (several documents may be open: the titles name each
/// window's own) and hands a person's clicks, keys, focus changes, resizes and
/// closes to the framework through the same host operations that scripts
/// use: a click reaches the innermost frame under the pointer, at any depth
/// of embedding, and a key the frame holding the key focus, as the windows
/// deliver them to scripts. The pixels shown are the ones `draw` writes for
/// the same state, adornments included. What a person does in a window acts
/// on that window's document, made the host's current one first. Ctrl+S
/// saves; Ctrl+Shift+S asks for a path, typed over the window
/// (view/TextPrompt.h), and saves the document there; Ctrl+N and Ctrl+O ask
/// for the path of a new document or of one to open. Ctrl+Z undoes the
/// document's last edit, Ctrl+Shift+Z and Ctrl+Y redo it; each window's
/// title begins with "*" while its document has unsaved changes. The right mouse button or F10 opens the menu over
/// the window (view/Menu.h), F1 the help; each entry's key does it too.
/// Raises HostError (one line) for a document that does
/// not exist, and then when no display can be had, before anything else is
/// done.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Log.h"
#include "Recovery.h"
#include "Script.h"

#include "support/Limits.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ViewOptions {
  /// The documents to show, opened in this order; none when `script` makes
  /// or opens the documents.
  std::vector<std::string> documents;
  /// Every framework pixel is shown as `scale` x `scale` desktop pixels.
  int scale = 1;
  /// The parts' pixels only, without the framework's adornments.
  bool plain = false;
  /// Quitting saves unasked, instead of asking when there are changes.
  bool saveOnExit = false;
  /// Where the session is written as a script as it goes; "" for nowhere.
  std::string record;
  /// A script run visibly before the person takes over; "" for none.
  std::string script;
  /// The pause after each command of `script`.
  int pauseMilliseconds = 500;
  /// What is done with a recovery copy of `document` left by a viewer that
  /// ended with unsaved changes (kelvora/Recovery.h).
  RecoveryChoice recovery = RecoveryChoice::kAsk;
  /// What seeds `rand` (and the record's `srand`); none for a random seed.
  std::optional<std::uint32_t> seed;
};

/// Opens the display, then a host on `partsSearchPath`; opens each of
/// `view.documents` in turn and activates the first one's first window, or
/// runs `script` (its paths relative to its directory) showing each
/// command's effect, then hands the windows to the person until they quit.
/// The sound device opens at the first tone; when none opens, one line on
/// standard error says so and tones are logged only. A record
/// (`view.record`) starts from a copy of each document made beside it
/// (SESSION-start.kvd, then SESSION-start-2.kvd, ...) and saves its replay
/// elsewhere (SESSION-replay.kvd, ...). Raises HostError for a missing
/// document, no display, a document without windows, a record file or copy
/// that cannot be written (or a copy that exists already); ScriptError for a
/// failing script command. While a document (not a script's) has unsaved
/// changes, its recovery copy is kept (kelvora/Recovery.h); one found at
/// the start is recovered or discarded as `view.recovery` says, or as the
/// person answers when asked (giving no answer raises HostError, the copy
/// kept).
void RunViewer(const std::vector<std::string>& partsSearchPath, const Log& log,
               const ViewOptions& view, const Script* script);
