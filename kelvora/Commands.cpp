//===- kelvora/Commands.cpp - The program's subcommands -------------------===//

#include "Commands.h"

#include "DemoScript.h"
#include "Dump.h"
#include "Errors.h"
#include "Host.h"
#include "Interpreter.h"
#include "PartsDirectory.h"
#include "Script.h"

#include "runtime/som.h"
#include "tone/ToneHost.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/// Makes `directory` when missing; raises when it cannot be made.
void makeDirectory(const std::string& directory) {
  std::error_code error;
  fs::create_directories(directory, error);
  if (error)
    throw HostError(directory + ": cannot make the directory: " + error.message());
}

void seedRand(const Seeding& seeding) {
  std::srand(seeding.seed ? *seeding.seed : std::random_device()());
}

/// Where each window is drawn: `first` for a single window; else `first`
/// with "-WINDOW" before its extension. A window whose stored name is not a
/// plain name, or repeats an earlier one, is named by its number instead, so
/// a name read from a document never leaves the picture's directory.
std::vector<std::string> picturesFor(const fs::path& first,
                                     const std::vector<std::string>& windows) {
  if (windows.size() == 1)
    return {first.string()};
  std::vector<std::string> pictures;
  std::set<std::string> used;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    std::string suffix = windows[i];
    if (!IsName(suffix) || !used.insert(suffix).second)
      suffix = std::to_string(i + 1);
    fs::path picture = first;
    picture.replace_filename(first.stem().string() + "-" + suffix + first.extension().string());
    pictures.push_back(picture.string());
  }
  return pictures;
}

} // namespace

std::vector<std::string> PrepareCommand(const CommonOptions& options) {
  if (options.traceLevel)
    somSetTraceLevel(*options.traceLevel);
  somSetTraceStream(stderr);
  // The bell rings only for someone at a terminal.
  bool bell = !options.quiet && isatty(STDOUT_FILENO);
  SetToneBellStream(bell ? stdout : nullptr);
  return PartsSearchPath(options.partsDirectories);
}

void KindsCommand(const CommonOptions& options) {
  std::vector<std::string> partsPath = PrepareCommand(options);
  Log log(options.quiet);
  Host host(partsPath, log);
  host.ListKinds();
}

void DumpCommand(const CommonOptions& options, const DumpRequest& request) {
  PrepareCommand(options);
  // Written as it is decoded: the document is read whole first, so nothing
  // is written unless it could be.
  DumpDocument(request.document, request.json ? DumpForm::kJSON : DumpForm::kText, std::cout);
}

void NewCommand(const CommonOptions& options, const NewRequest& request) {
  std::vector<std::string> partsPath = PrepareCommand(options);
  if (!request.force)
    RequireNothingAt(request.document, "use --force to replace a document");
  seedRand(request.seeding);
  Log log(options.quiet);
  Host host(partsPath, log);
  host.NewDocument(request.document, request.kind);
  host.OpenWindow("main", request.size);
  host.Save();
}

void ShowCommand(const CommonOptions& options, const ShowRequest& request) {
  std::vector<std::string> partsPath = PrepareCommand(options);
  bool toStandardOutput = request.png == kStandardOutput;
  // When standard output carries the picture, the summary goes to standard
  // error, without the log lines, so that a failure is still one line there.
  Log log(options.quiet || toStandardOutput);
  Log summaryLog(options.quiet, toStandardOutput ? std::cerr : std::cout);
  Host host(partsPath, log);
  host.OpenDocument(request.document);
  std::vector<std::string> windows = host.WindowNames();
  if (toStandardOutput) {
    if (windows.size() != 1)
      throw HostError(request.document + ": has " + std::to_string(windows.size()) +
                      " windows; --png - writes the picture of exactly one");
    host.DrawTo(windows.front(), stdout, "standard output", !request.plain);
  } else {
    fs::path first = request.png.empty() ? fs::path(request.document).replace_extension(".png")
                                         : fs::path(request.png);
    std::vector<std::string> pictures = picturesFor(first, windows);
    for (std::size_t i = 0; i < windows.size(); ++i)
      host.Draw(windows[i], pictures[i], !request.plain);
  }
  host.PrintSummary(summaryLog);
}

void RunCommand(const CommonOptions& options, const RunRequest& request) {
  Script script = LoadScript(request.script);
  std::vector<std::string> partsPath = PrepareCommand(options);
  if (!request.inDirectory.empty())
    makeDirectory(request.inDirectory);
  seedRand(request.seeding);
  Log log(options.quiet);
  Host host(partsPath, log);
  fs::path base =
      request.inDirectory.empty() ? script.baseDirectory : fs::path(request.inDirectory);
  RunScript(script, host, base, log);
}

void DemoCommand(const CommonOptions& options, const DemoRequest& request) {
  Script script = ParseScript("demo.kvs", kDemoScriptText);
  std::vector<std::string> partsPath = PrepareCommand(options);
  makeDirectory(request.outDirectory);
  seedRand(request.seeding);
  Log log(options.quiet);
  Host host(partsPath, log);
  RunScript(script, host, request.outDirectory, log,
            {.adornEveryPicture = !request.plain, .afterEachCommand = {}});
  log.Line("demo finished; its files are in " + request.outDirectory + ":");
  for (const std::string& file : host.FilesWritten())
    log.Line("  " + file);
}
