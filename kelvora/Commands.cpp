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

#include <cerrno>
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

/// Standard input copied into a private temporary file, for a reader that
/// needs a path (SQLite opens a document by name); removed with it.
class StandardInputCopy {
public:
  StandardInputCopy() {
    std::string pattern = (fs::temp_directory_path() / "kelvora-stdin-XXXXXX").string();
    int file = mkstemp(pattern.data());
    if (file < 0)
      throw HostError("standard input: cannot make a temporary copy: " + errorText());
    fPath = pattern;
    char buffer[1 << 16];
    for (ssize_t got; (got = read(STDIN_FILENO, buffer, sizeof buffer)) != 0;)
      if (got < 0 || write(file, buffer, std::size_t(got)) != got) {
        std::string reason = errorText();
        close(file);
        unlink(fPath.c_str());
        throw HostError("standard input: cannot make a temporary copy: " + reason);
      }
    close(file);
  }
  ~StandardInputCopy() { unlink(fPath.c_str()); }
  StandardInputCopy(const StandardInputCopy&) = delete;
  StandardInputCopy& operator=(const StandardInputCopy&) = delete;

  const std::string& Path() const { return fPath; }

  /// `failure` in words that name standard input instead of the copy.
  HostError Described(const std::exception& failure) const {
    return HostError(Renamed(DescribeError(failure)));
  }

  /// `text` with its first mention of the copy's path (a plain name, the
  /// same quoted or not) naming standard input instead.
  std::string Renamed(std::string text) const {
    if (std::size_t at = text.find(fPath); at != std::string::npos)
      text.replace(at, fPath.size(), "standard input");
    return text;
  }

private:
  static std::string errorText() { return std::generic_category().message(errno); }

  std::string fPath;
};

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
  DumpForm form = request.json ? DumpForm::kJSON : DumpForm::kText;
  if (request.document != kStandardInput) {
    // Written as it is decoded: the document is checked whole first, so
    // nothing is written unless it could be.
    DumpDocument(request.document, form, std::cout);
    return;
  }
  StandardInputCopy copy;
  std::ostringstream dump; // held back to name standard input instead of the copy
  try {
    DumpDocument(copy.Path(), form, dump);
  } catch (const std::exception& failure) {
    throw copy.Described(failure);
  }
  std::cout << copy.Renamed(dump.str());
}

void NewCommand(const CommonOptions& options, const NewRequest& request) {
  std::vector<std::string> partsPath = PrepareCommand(options);
  if (!request.force)
    RequireNothingAt(request.document, "use --force to replace a document");
  seedRand(request.seeding);
  Log log(options.quiet);
  Host host(partsPath, log);
  host.NewDocument(request.document, request.force, request.kind);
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
  const bool confined = !request.inDirectory.empty();
  fs::path base = confined ? fs::path(request.inDirectory) : script.baseDirectory;
  RunScript(script, host, base, log, {.adornEveryPicture = false, .confined = confined, .afterEachCommand = {}});
}

void DemoCommand(const CommonOptions& options, const DemoRequest& request) {
  Script script = ParseScript("demo.kvs", kDemoScriptText);
  std::vector<std::string> partsPath = PrepareCommand(options);
  makeDirectory(request.outDirectory);
  seedRand(request.seeding);
  Log log(options.quiet);
  Host host(partsPath, log);
  RunScript(script, host, request.outDirectory, log,
            {.adornEveryPicture = !request.plain, .confined = false, .afterEachCommand = {}});
  log.Line("demo finished; its files are in " + request.outDirectory + ":");
  for (const std::string& file : host.FilesWritten())
    log.Line("  " + file);
}
