//===- kelvora/Commands.h - The program's subcommands ---------------------===//
///
/// \file
/// One request struct and one function per subcommand; main only fills the
/// requests from the command line. Each function raises on failure
/// (ScriptError for a script's mistakes, anything else for the rest); main
/// reports it as one line.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Syntax.h"

#include "STvlPrt.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// The options every subcommand takes, before or after its name.
struct CommonOptions {
  std::optional<int> traceLevel;             ///< else SOM_TRACELEVEL, read by the runtime
  std::vector<std::string> partsDirectories; ///< --parts-dir, searched last
  bool quiet = false;                        ///< no log on standard output, no bell
};

/// What seeds `rand` before the first part is made: `seed` when given, else
/// a random source, so each new part draws its own colour. A script's
/// `srand` seeds again when it runs.
struct Seeding {
  std::optional<std::uint32_t> seed;
};

/// The kind `new` makes unless told otherwise: the colour-box part's, named
/// by the part's own header (its manifest's kind is set where the module is
/// built, parts/somprt/CMakeLists.txt).
inline constexpr const char* kDefaultPartKind = kTovelKind;

struct NewRequest {
  std::string document;
  std::string kind = kDefaultPartKind;
  Size size{320, 240};
  bool force = false;
  Seeding seeding;
};

/// The picture path that means standard output.
inline constexpr const char* kStandardOutput = "-";
/// The document path that means standard input (for dump).
inline constexpr const char* kStandardInput = "-";

struct ShowRequest {
  std::string document;
  bool plain = false; ///< no adornments in the pictures
  std::string png;    ///< "" for the document's path with ".png"; "-" for standard output
};

struct RunRequest {
  std::string script;      ///< "-" for standard input
  std::string inDirectory; ///< "" to take paths as LoadScript says
  Seeding seeding;
};

struct DemoRequest {
  std::string outDirectory = "kelvora-demo";
  bool plain = false; ///< no adornments in the pictures
  Seeding seeding;
};

/// Lists the part kinds found along the search path, one per line: the
/// kind, its module and class, and the directory it is in.
void KindsCommand(const CommonOptions& options);

struct DumpRequest {
  std::string document;
  bool json = false;
};

/// Writes every storage unit of the document, decoded (see Dump.h), to
/// standard output, as text or as JSON. No part is made. A document "-" is
/// read from standard input (through a temporary copy, removed after).
void DumpCommand(const CommonOptions& options, const DumpRequest& request);

/// A new document whose root part is a new part of `request.kind`, shown in a window
/// "main" of `request.size`, saved at `request.document`; an existing file is
/// kept unless `request.force` (and even then only a document is replaced).
void NewCommand(const CommonOptions& options, const NewRequest& request);

/// Opens the document, draws each window into a picture (with the
/// framework's adornments unless `request.plain`) and prints the summary. One window is drawn into `request.png`; several are drawn into
/// pictures named after the windows (OUT-main.png, OUT-side.png for
/// OUT.png). With `request.png` "-" the one window's picture goes to
/// standard output and the summary to standard error; a document with
/// several windows is then refused.
void ShowCommand(const CommonOptions& options, const ShowRequest& request);

/// Runs the script; its relative paths are taken from `request.inDirectory`
/// (made when missing) when given, else as LoadScript says.
void RunCommand(const CommonOptions& options, const RunRequest& request);

/// Runs the built-in demo script with its paths relative to the out
/// directory, which is made when missing; every picture is adorned unless
/// `request.plain`.
void DemoCommand(const CommonOptions& options, const DemoRequest& request);

/// What every subcommand does first: sets the trace level and where trace
/// lines and the bell go (the bell only for someone at a terminal, never
/// when `options.quiet`); answers the parts search path.
std::vector<std::string> PrepareCommand(const CommonOptions& options);
