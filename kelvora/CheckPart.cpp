//===- kelvora/CheckPart.cpp - The SDK's commands for part authors --------===//
//
// check-part reads what the loader reads, in the loader's order: the
// module's file name, the manifest beside it, its SDK stamp, then (without
// loading the module) its exports and the catalog of the search path. Each
// finding is one line; a finding the loader would refuse the module for
// makes the command fail.
//
//===----------------------------------------------------------------------===//

#include "CheckPart.h"

#include "Errors.h"
#include "Log.h"
#include "PartsDirectory.h"

#include "framework/PartCatalog.h"
#include "runtime/ModuleLoader.h"
#include "support/AtomicFile.h"
#include "support/Limits.h"

#include <elf.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace {

/// Reads byte ranges of one file, each checked to lie inside it.
class FileBytes {
public:
  explicit FileBytes(const std::string& path) : fPath(path), fIn(path, std::ios::binary) {
    std::error_code error;
    fSize = fs::file_size(path, error);
    if (!fIn || error)
      throw HostError(path + ": cannot be read");
  }

  std::string Read(std::uint64_t offset, std::uint64_t size) {
    if (offset > fSize || size > fSize - offset || size > kMaxSymbolTableBytes)
      throw HostError(fPath + ": not a shared library (its tables lie outside the file)");
    std::string bytes(size, '\0');
    fIn.seekg(static_cast<std::streamoff>(offset));
    fIn.read(bytes.data(), static_cast<std::streamsize>(size));
    if (!fIn)
      throw HostError(fPath + ": cannot be read");
    return bytes;
  }

  std::uintmax_t Size() const { return fSize; }

  template <typename Record> Record ReadRecord(std::uint64_t offset) {
    Record record;
    std::string bytes = Read(offset, sizeof record);
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(&record));
    return record;
  }

private:
  std::string fPath;
  std::ifstream fIn;
  std::uintmax_t fSize = 0;
};

bool isSharedLibraryHeader(const Elf64_Ehdr& header) {
  return std::equal(header.e_ident, header.e_ident + SELFMAG, ELFMAG) &&
         header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_ident[EI_DATA] == ELFDATA2LSB &&
         header.e_type == ET_DYN && header.e_shentsize == sizeof(Elf64_Shdr);
}

bool isExport(const Elf64_Sym& symbol) {
  const unsigned type = ELF64_ST_TYPE(symbol.st_info);
  const unsigned binding = ELF64_ST_BIND(symbol.st_info);
  return symbol.st_shndx != SHN_UNDEF && (type == STT_FUNC || type == STT_OBJECT) &&
         (binding == STB_GLOBAL || binding == STB_WEAK) &&
         ELF64_ST_VISIBILITY(symbol.st_other) == STV_DEFAULT;
}

/// The findings, as lines, and whether the loader would refuse the module.
class Findings {
public:
  explicit Findings(const Log& log) : fLog(log) {}
  void Note(const std::string& line) { fLog.Line(line); }
  void Refuse(const std::string& line) {
    fLog.Line(line);
    fRefused = true;
  }
  bool Refused() const { return fRefused; }

private:
  const Log& fLog;
  bool fRefused = false;
};

/// The manifest beside `module`, or nothing when it is missing or broken.
std::optional<PartKind> checkManifest(const fs::path& module, Findings& findings) {
  fs::path manifest = fs::path(module).replace_extension(kPartManifestExtension);
  std::error_code error;
  if (!fs::exists(manifest, error)) {
    findings.Refuse("manifest: " + manifest.string() +
                    " is missing (write it with kelvora_part() or kelvora manifest)");
    return std::nullopt;
  }
  try {
    PartKind kind = ReadPartManifest(manifest.string(), module.parent_path().string());
    findings.Note("manifest: " + manifest.string() + ": kind " + kind.kind + ", class " +
                  kind.className);
    return kind;
  } catch (const PartManifestError& broken) {
    findings.Refuse("manifest: " + std::string(broken.what()));
    return std::nullopt;
  }
}

void checkStamp(const PartKind& kind, Findings& findings) {
  std::string line = "sdk: built with SDK " + FormatSdkVersion(kind.sdk) + ", this program's is " +
                     FormatSdkVersion(PlatformSdkVersion());
  if (IsLoadableOn(kind.sdk, PlatformSdkVersion()))
    findings.Note(line + ": loadable");
  else
    findings.Refuse(line + ": refused (the major versions must match, and the module's minor "
                           "version be no later)");
}

void checkExports(const fs::path& module, const PartKind* kind, Findings& findings) {
  std::vector<std::string> names;
  try {
    names = ExportedNames(module.string());
  } catch (const HostError& failure) {
    findings.Refuse("exports: " + std::string(failure.what()));
    return;
  }
  std::string list;
  for (const std::string& name : names)
    list += (list.empty() ? "" : ", ") + name;
  findings.Note("exports: " + (list.empty() ? std::string("none") : list));
  if (!kind)
    return;
  const std::string entry = kind->className + "NewClass";
  if (std::binary_search(names.begin(), names.end(), entry))
    findings.Note("entry: " + entry + " is exported");
  else
    findings.Refuse("entry: " + entry + " is not exported, so class " + kind->className +
                    " cannot be built (declare it extern \"C\" with default visibility)");
}

bool isSameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return fs::equivalent(a, b, error);
}

/// How the search path's catalog takes the kind.
void checkKind(const PartKind& kind, const std::vector<std::string>& searchPath,
               Findings& findings) {
  PartCatalog catalog;
  try {
    catalog = PartCatalog::Scan(searchPath);
  } catch (const PartManifestError& failure) {
    findings.Refuse("kind: the search path cannot be read: " + std::string(failure.what()));
    return;
  }
  const PartKind* known = catalog.Find(kind.kind);
  if (known && isSameFile(known->manifest, kind.manifest)) {
    findings.Note("kind " + kind.kind + ": found on the search path, in " + known->directory);
    return;
  }
  if (known) {
    findings.Refuse("kind " + kind.kind + ": also made by " + known->manifest +
                    " on the search path: a kind found twice is refused");
    return;
  }
  for (const PartKind& other : catalog.Kinds())
    if (other.moduleName == kind.moduleName) {
      findings.Refuse("kind " + kind.kind + ": the module name " + kind.moduleName +
                      " is taken by " + other.manifest + " on the search path");
      return;
    }
  findings.Note("kind " + kind.kind + ": not on the search path (" +
                DescribeSearchPath(searchPath) +
                "); put the module and its manifest in one of them, or use --parts-dir");
}

} // namespace

std::vector<std::string> ExportedNames(const std::string& path) {
  FileBytes file(path);
  if (file.Size() < sizeof(Elf64_Ehdr) || !isSharedLibraryHeader(file.ReadRecord<Elf64_Ehdr>(0)))
    throw HostError(path + ": not a 64-bit little-endian ELF shared library");
  const auto header = file.ReadRecord<Elf64_Ehdr>(0);
  std::vector<std::string> names;
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    const auto section = file.ReadRecord<Elf64_Shdr>(header.e_shoff + i * sizeof(Elf64_Shdr));
    if (section.sh_type != SHT_DYNSYM || section.sh_entsize != sizeof(Elf64_Sym))
      continue;
    if (section.sh_link >= header.e_shnum)
      throw HostError(path + ": not a shared library (its symbol table has no strings)");
    const auto strings =
        file.ReadRecord<Elf64_Shdr>(header.e_shoff + section.sh_link * sizeof(Elf64_Shdr));
    const std::string text = file.Read(strings.sh_offset, strings.sh_size);
    const std::string symbols = file.Read(section.sh_offset, section.sh_size);
    for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= symbols.size(); at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::copy_n(symbols.data() + at, sizeof symbol, reinterpret_cast<char*>(&symbol));
      if (isExport(symbol) && symbol.st_name < text.size())
        names.emplace_back(text.c_str() + symbol.st_name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

void CheckPartCommand(const CommonOptions& options, const CheckPartRequest& request) {
  std::vector<std::string> searchPath = PartsSearchPath(options.partsDirectories);
  Log log(options.quiet);
  Findings findings(log);
  const fs::path module = request.module;
  const std::string name = module.stem().string();
  std::error_code error;
  if (module.extension() != ".so" || !ModuleLoader::IsPlainName(name))
    findings.Refuse("module: " + module.string() +
                    ": not a module file name (MODULE.so, MODULE letters, digits and _)");
  else if (!fs::is_regular_file(module, error))
    throw HostError(module.string() + ": no such module file");
  else
    findings.Note("module " + name + ": " + module.string());

  std::optional<PartKind> kind = checkManifest(module, findings);
  if (kind)
    checkStamp(*kind, findings);
  checkExports(module, kind ? &*kind : nullptr, findings);
  if (kind)
    checkKind(*kind, searchPath, findings);
  if (findings.Refused())
    throw HostError(module.string() + ": the program would refuse this module");
}

void ManifestCommand(const CommonOptions& options, const ManifestRequest& request) {
  const fs::path path = fs::path(request.directory) / (request.module + kPartManifestExtension);
  const std::string text = "# Kelvora part module " + request.module +
                           ": the kind it makes and the class that makes it.\n"
                           "format = 1\nkind = " +
                           request.kind + "\nmodule = " + request.module +
                           "\nclass = " + request.className +
                           "\nsdk = " + FormatSdkVersion(PlatformSdkVersion()) + "\n";
  try {
    ParsePartManifest(path.string(), request.directory, text); // what the loader will say
    AtomicFile file(path.string());
    std::ofstream out(file.TemporaryName(), std::ios::binary);
    out << text;
    out.close();
    if (!out)
      throw HostError(path.string() + ": cannot be written");
    file.Commit();
  } catch (const PartManifestError& bad) {
    throw HostError(bad.what());
  } catch (const AtomicFileError& failure) {
    throw HostError(path.string() + ": " + failure.what());
  }
  Log(options.quiet)
      .Line("wrote " + path.string() + ": kind " + request.kind + ", class " + request.className +
            ", SDK " + FormatSdkVersion(PlatformSdkVersion()));
}
