//===- kelvora/view/Viewer.h - Documents in desktop windows ---------------===//
///
/// \file
/// `kelvora view` shows each framework window of a document as a desktop
/// window and hands a person's clicks, keys, focus changes, resizes and
/// closes to the framework through the same host operations that scripts
/// use. Raises HostError (one line) when no display can be had, before
/// anything else is done.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Log.h"
#include "Script.h"

#include "support/Limits.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ViewOptions {
  /// The document to show; "" when `script` makes or opens the document.
  std::string document;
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
  /// What seeds `rand` (and the record's `srand`); none for a random seed.
  std::optional<std::uint32_t> seed;
};

/// Opens the display, then a host on `partsSearchPath`; opens `view.document`
/// or runs `script` (its paths relative to its directory) showing each
/// command's effect, then hands the windows to the person until they quit.
/// Real tones play while it runs when a sound device opens (else one line on
/// standard error says there is no sound). Raises HostError for no display,
/// a document without windows, or a record file that cannot be written;
/// ScriptError for a failing script command.
void RunViewer(const std::vector<std::string>& partsSearchPath, const Log& log,
               const ViewOptions& view, const Script* script);
