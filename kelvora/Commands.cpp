//===- kelvora/Commands.cpp - The program's subcommands -------------------===//

#include "Commands.h"

#include "DemoScript.h"
#include "Errors.h"
#include "Host.h"
#include "Interpreter.h"
#include "PartsDirectory.h"
#include "Script.h"

#include "runtime/som.h"
#include "tone/Tone.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/// Sets the trace level and where trace lines and the bell go, then answers
/// the parts directory to use.
std::string prepare(const CommonOptions& options) {
  if (options.traceLevel)
    SOM_TraceLevel = *options.traceLevel;
  somSetTraceStream(stderr);
  // The bell rings only for someone at a terminal.
  bool bell = !options.quiet && isatty(STDOUT_FILENO);
  SetToneBellStream(bell ? stdout : nullptr);
  return FindPartsDirectory(options.partsDirectory);
}

std::string readScript(const std::string& path) {
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (!fs::exists(status))
    throw HostError(path + ": no such file");
  if (fs::is_directory(status))
    throw HostError(path + ": is a directory");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in)
    throw HostError(path + ": cannot be read");
  return text.str();
}

/// Where window number `index` (from 0) of a document is drawn.
std::string pictureFor(const fs::path& first, std::size_t index) {
  if (index == 0)
    return first.string();
  fs::path numbered = first;
  numbered.replace_filename(first.stem().string() + "-" + std::to_string(index + 1) +
                            first.extension().string());
  return numbered.string();
}

} // namespace

void NewCommand(const CommonOptions& options, const std::string& document, Size size, bool force) {
  std::string partsDirectory = prepare(options);
  std::error_code error;
  if (!force && fs::exists(fs::symlink_status(document, error)))
    throw HostError(document + ": already exists (use --force to replace a document)");
  Log log(options.quiet);
  Host host(partsDirectory, log);
  host.NewDocument(document);
  host.OpenWindow("main", size);
  host.Save();
}

void ShowCommand(const CommonOptions& options, const std::string& document, std::string png,
                 bool plain) {
  std::string partsDirectory = prepare(options);
  if (png.empty())
    png = fs::path(document).replace_extension(".png").string();
  Log log(options.quiet);
  Host host(partsDirectory, log);
  host.OpenDocument(document);
  std::vector<std::string> windows = host.WindowNames();
  for (std::size_t i = 0; i < windows.size(); ++i)
    host.Draw(windows[i], pictureFor(png, i), !plain);
  host.PrintSummary();
}

void RunCommand(const CommonOptions& options, const std::string& scriptPath) {
  Script script = ParseScript(scriptPath, readScript(scriptPath));
  std::string partsDirectory = prepare(options);
  Log log(options.quiet);
  Host host(partsDirectory, log);
  RunScript(script, host, fs::path(scriptPath).parent_path(), log);
}

void DemoCommand(const CommonOptions& options, const std::string& outDirectory, bool plain) {
  Script script = ParseScript("demo.kvs", kDemoScriptText);
  std::string partsDirectory = prepare(options);
  std::error_code error;
  fs::create_directories(outDirectory, error);
  if (error)
    throw HostError(outDirectory + ": cannot make the directory: " + error.message());
  Log log(options.quiet);
  Host host(partsDirectory, log);
  RunScript(script, host, outDirectory, log, {.adornEveryPicture = !plain, .afterEachCommand = {}});
  log.Line("demo finished; its files are in " + outDirectory + ":");
  for (const std::string& file : host.FilesWritten())
    log.Line("  " + file);
}

void ViewCommand(const CommonOptions& options, const ViewOptions& view) {
  std::optional<Script> script;
  if (!view.script.empty())
    script = ParseScript(view.script, readScript(view.script));
  std::string partsDirectory = prepare(options);
  SetToneBellStream(nullptr); // real tones take the bell's place
  std::cout << std::unitbuf;    // each log line is seen as it happens
  Log log(options.quiet);
  RunViewer(partsDirectory, log, view, script ? &*script : nullptr);
}
