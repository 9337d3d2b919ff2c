//===- kelvora/Commands.h - The program's subcommands ---------------------===//
///
/// \file
/// Each subcommand raises on failure (ScriptError for a script's mistakes,
/// anything else for the rest); main reports it as one line.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Syntax.h"
#include "view/Viewer.h"

#include <optional>
#include <string>

/// The options every subcommand takes.
struct CommonOptions {
  std::optional<int> traceLevel; ///< else SOM_TRACELEVEL, read by the runtime
  std::string partsDirectory;    ///< "" for the default
  bool quiet = false;            ///< no log on standard output, no bell
};

/// A new document whose root part is a colour-box part, shown in a window
/// "main" of `size`, saved at `document`; an existing file is kept unless
/// `force` (and even then only a document is replaced).
void NewCommand(const CommonOptions& options, const std::string& document, Size size, bool force);

/// Opens `document`, draws each window into `png` (the first), PNG-2.png,
/// ... (the others), with the framework's adornments unless `plain`, and
/// prints the summary. `png` "" means the document's path with the
/// extension ".png".
void ShowCommand(const CommonOptions& options, const std::string& document, std::string png,
                 bool plain);

/// Runs the script at `scriptPath`; its paths are relative to its directory.
void RunCommand(const CommonOptions& options, const std::string& scriptPath);

/// Runs the built-in demo script with its paths relative to `outDirectory`,
/// which is made when missing; its pictures are adorned unless `plain`.
void DemoCommand(const CommonOptions& options, const std::string& outDirectory, bool plain);

/// Shows a document (or what a script makes) in desktop windows until the
/// person quits; see view/Viewer.h.
void ViewCommand(const CommonOptions& options, const ViewOptions& view);
