//===- fuzz/ScriptFuzzer.cpp - Session scripts ----------------------------===//
//
// Each input is a session script, parsed and run as `kelvora run` does, in
// the scratch directory. Scripts that name a path outside it (any '/') are
// skipped, and so are scripts whose windows would together cover more than
// one largest window, which keeps the memory an input may take bounded.
// Documents the script leaves behind are shown and round-tripped.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Host.h"
#include "Interpreter.h"
#include "Script.h"

#include "runtime/som.h"

#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kPixelBudget = std::int64_t{kMaxWindowSide} * kMaxWindowSide;

/// What the script's windows cover together, the default size counted as
/// the largest.
std::int64_t WindowPixels(const Script& script) {
  std::int64_t pixels = 0;
  for (const ScriptLine& line : script.lines) {
    if (line.keyword != "window")
      continue;
    std::optional<Size> size = line.words.size() == 2 ? ParseSize(line.words[1]) : std::nullopt;
    pixels += size ? std::int64_t{size->width} * size->height : kPixelBudget;
  }
  return pixels;
}

void ClearScratch() {
  for (const auto& entry : fs::directory_iterator(fuzz::ScratchDirectory()))
    fs::remove_all(entry.path());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Trace lines of a script's `trace` command go nowhere.
  somSetTraceStream(std::fopen("/dev/null", "w"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('/') != std::string::npos)
    return 0;
  Script script;
  try {
    script = ParseScript("fuzz.kvs", text);
  } catch (const ScriptError&) { return 0; }
  if (WindowPixels(script) > kPixelBudget)
    return 0;
  ClearScratch();
  const fs::path directory = fuzz::ScratchDirectory() / "run";
  fs::create_directory(directory);
  const Log quiet(true);
  try {
    Host host({KELVORA_PARTS_DIR}, quiet);
    RunScript(script, host, directory, quiet);
  } catch (const std::exception& failure) {
    if (!fuzz::IsReportedFailure(failure) && !dynamic_cast<const ScriptError*>(&failure))
      throw;
  }
  SOM_TraceLevel = 0;
  for (const auto& entry : fs::directory_iterator(directory))
    if (entry.path().extension() == ".kvd")
      fuzz::ShowAndRoundTrip(entry.path());
  return 0;
}
