//===- fuzz/FuzzSupport.cpp - What every fuzz target shares ----------------===//

#include "FuzzSupport.h"

#include "Dump.h"
#include "Errors.h"
#include "Host.h"
#include "JsonStrings.h"
#include "Log.h"

#include "framework/storage/DocumentFile.h"
#include "framework/storage/UnitStore.h"
#include "kvl/KVLError.h"
#include "support/Text.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <dlfcn.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fuzz {
namespace {

void RemoveScratch() {
  std::error_code ignored;
  fs::remove_all(ScratchDirectory(), ignored);
}

/// Saves of one document, each opened again, before they must be alike.
constexpr int kMaxRounds = 8;

[[noreturn]] void Abort(const std::string& why) {
  std::fprintf(stderr, "fuzz: %s\n", why.c_str());
  std::abort();
}

/// Draws every window into a picture in the scratch directory, as `show` does.
void DrawEveryWindow(Host& host) {
  int index = 0;
  for (const std::string& window : host.WindowNames())
    host.Draw(window, (ScratchDirectory() / ("w" + std::to_string(++index) + ".png")).string(),
              true);
}

/// The part modules stay mapped for the whole process: libFuzzer keeps
/// reading the coverage counters of every module it has seen, and a session
/// that closes unloads the modules it loaded.
const bool kPartModulesKept = [] {
  for (const char* module : {"STVLPRT", "PAGEPRT", "FLSHPRT"})
    if (!::dlopen((std::string(KELVORA_PARTS_DIR "/") + module + ".so").c_str(),
                  RTLD_NOW | RTLD_NODELETE))
      Abort(std::string("cannot load the part module: ") + ::dlerror());
  return true;
}();

/// Every name the document stores (draft keys and values, property names,
/// value types), as the program reads them.
std::vector<std::string> StoredNames(const fs::path& document) {
  UnitStore store(nullptr, nullptr);
  LoadDocument(store, document.string());
  std::vector<std::string> names;
  for (const auto& [key, value] : store.Meta()) {
    names.push_back(key);
    names.push_back(value);
  }
  for (KVLID id : store.UnitIDs())
    for (const UnitProperty& property : store.ContentOf(id).properties) {
      names.push_back(property.name.str());
      for (const UnitValue& value : property.values)
        names.push_back(value.type.str());
    }
  return names;
}

/// The JSON dump of a document that opened must be valid JSON whatever its
/// names hold, and give every stored name back byte for byte.
void CheckJsonDump(const fs::path& document) {
  std::ostringstream dump;
  std::vector<std::string> names;
  try {
    DumpDocument(document.string(), DumpForm::kJSON, dump);
    names = StoredNames(document);
  } catch (const std::exception& failure) {
    // The dump reads rows by unit through the tables' indexes, which opening
    // never reads: a file whose indexes alone are damaged opens, and the
    // dump refuses it in its one line.
    const std::string_view why = failure.what();
    if (IsReportedFailure(failure) && (why.find("database disk image is malformed") != why.npos ||
                                       why.find("its database structure is damaged") != why.npos))
      return;
    Abort("a document that opens does not dump: " + std::string(failure.what()));
  }
  std::optional<std::vector<std::string>> strings = jsonreader::JsonStrings(dump.str());
  if (!strings)
    Abort("dump --json is not valid JSON");
  std::sort(strings->begin(), strings->end());
  for (const std::string& name : names)
    if (!std::binary_search(strings->begin(), strings->end(), name))
      Abort("dump --json does not give back the stored name \"" + MaskControlCharacters(name) +
            "\"");
}

} // namespace

const fs::path& ScratchDirectory() {
  static const fs::path directory = [] {
    std::string pattern = (fs::temp_directory_path() / "kelvora-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
      Abort("cannot make a scratch directory");
    std::atexit(RemoveScratch);
    return fs::path(pattern);
  }();
  return directory;
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out)
    Abort("cannot write " + path.string());
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool IsReportedFailure(const std::exception& failure) {
  return dynamic_cast<const KVLException*>(&failure) || dynamic_cast<const HostError*>(&failure);
}

void ShowAndRoundTrip(const fs::path& document) {
  const Log quiet(true);
  const fs::path first = ScratchDirectory() / "save-1.kvd";
  fs::remove(first);
  try {
    Host host({KELVORA_PARTS_DIR}, quiet);
    host.OpenDocument(document.string());
    DrawEveryWindow(host);
    host.PrintSummary();
    host.SaveAs(first.string());
  } catch (const std::exception& failure) {
    if (!IsReportedFailure(failure))
      throw;
    return; // refused with its one-line error, as `show` would
  }
  CheckJsonDump(document);
  // What the program saved it must open again, with no exception, and
  // saving again must reach the same bytes. A damaged document may take more
  // than one round: a part drops, one save at a time, values it does not
  // know in its own properties.
  fs::path previous = first;
  for (int round = 2; round <= kMaxRounds; ++round) {
    const fs::path next = ScratchDirectory() / ("save-" + std::to_string(round) + ".kvd");
    fs::remove(next);
    try {
      Host host({KELVORA_PARTS_DIR}, quiet);
      host.OpenDocument(previous.string());
      DrawEveryWindow(host);
      host.SaveAs(next.string());
    } catch (const std::exception& failure) {
      Abort("a saved document does not open again: " + std::string(failure.what()));
    }
    if (ReadBytes(previous) == ReadBytes(next))
      return;
    previous = next;
  }
  // Kept for a look: the scratch directory goes when the process ends.
  const fs::path kept = fs::temp_directory_path() / "kelvora-fuzz-last.kvd";
  fs::copy_file(previous, kept, fs::copy_options::overwrite_existing);
  Abort("saving and opening again did not settle in " + std::to_string(kMaxRounds) +
        " saves; the last is kept as " + kept.string());
}

} // namespace fuzz
