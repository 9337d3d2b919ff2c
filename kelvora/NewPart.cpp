//===- kelvora/NewPart.cpp - The part scaffold: `kelvora new-part` --------===//
//
// The project's files are templates compiled into the program from
// kelvora/part-template/ (PartTemplates.h, made by NewPart.cmake); each
// {{CLASS}}, {{KIND}} and {{SDK_VERSION}} in a template or its file name is
// filled in as the file is written.
//
//===----------------------------------------------------------------------===//

#include "NewPart.h"

#include "Errors.h"
#include "Log.h"
#include "PartTemplates.h"

#include "framework/PartCatalog.h"
#include "runtime/ModuleLoader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

namespace fs = std::filesystem;

namespace {

/// Words a class or target name cannot be: C++ keywords, and the names
/// CMake keeps for its own targets.
constexpr std::string_view kUnusableNames[] = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
    "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept",
    "const", "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await",
    "co_return", "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast",
    "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto",
    "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
    "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register",
    "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static",
    "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
    "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using",
    "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
    // CMake's own targets
    "all", "clean", "help", "install", "package", "package_source", "test", "edit_cache",
    "rebuild_cache", "list_install_components"};

} // namespace

// An empty answer means the name is usable; otherwise the answer is the message to show. The tests
// run from the general form to the particular words, and the first that fails decides.
std::string WhyNotAPartName(const std::string& name) {
  if (!ModuleLoader::IsPlainName(name))
    return "\"" + name + "\" is not a part name: 1 to 64 letters, digits and '_', "
           "not starting with a digit";
  // A single '_' inside or at the end passes: `my_part` is accepted, `_part` and `my__part` are
  // not.
  if (name.starts_with("_") || name.find("__") != std::string::npos)
    return "\"" + name + "\" is not a part name: a leading '_' or a '__' is kept for the compiler";
  // The whole name is compared, and case counts: `class` is refused, `Class` and `class_a` are
  // not.
  if (std::ranges::find(kUnusableNames, name) != std::end(kUnusableNames))
    return "\"" + name + "\" is not a part name: C++ or CMake keeps it";
  return "";
}

// The manifest kelvora_part() will write is read as the host reads manifests.
std::string WhyNotAPartKind(const std::string& kind) {
  // Tested before the manifest is parsed, because these characters have a meaning of their own in
  // CMake text: quoting, escaping, variable references and list separation.
  if (kind.find_first_of("\"\\$;") != std::string::npos)
    return "kind \"" + kind + "\": the characters \" \\ $ ; are not accepted";
  try {
    // Everything but the kind is fixed in this trial manifest, so a complaint from the parser is
    // about the kind.
    ParsePartManifest("M.kvpart", "", "format = 1\nkind = " + kind + "\nmodule = M\nclass = M\n");
  } catch (const PartManifestError& error) {
    // The first ": " is the one after the line number, since the colon after the file name is
    // followed by a digit. From "M.kvpart:2: why" only "why" is kept, as the user has no such file
    // to look at.
    std::string_view why = error.what(); // "M.kvpart:LINE: why"
    return std::string(why.substr(why.find(": ") + 2));
  }
  return "";
}

namespace {

std::string filledIn(std::string text, const NewPartRequest& request) {
  const std::pair<std::string_view, std::string_view> fields[] = {
      {"{{CLASS}}", request.name},
      {"{{KIND}}", request.kind},
      {"{{SDK_VERSION}}", kPartTemplateSdkVersion}};
  // The search resumes after the inserted value, so a value that contains its own field is not
  // expanded again without end. With the name `Foo`, "a{{CLASS}}b" is matched at 1 and the next
  // search starts at 4.
  for (const auto& [field, value] : fields)
    for (std::size_t at = text.find(field); at != std::string::npos;
         at = text.find(field, at + value.size()))
      text.replace(at, field.size(), value);
  return text;
}

/// Refuses a directory that holds anything, or a path that is not a directory.
void requireEmptyDirectoryOrNothing(const fs::path& directory) {
  std::error_code error;
  // The path itself is examined, not what it links to, so a symbolic link is refused below even
  // when it leads to an empty directory.
  fs::file_status status = fs::symlink_status(directory, error);
  if (!fs::exists(status))
    return;
  // A directory that cannot be read is refused as well: is_empty then answers false and sets
  // `error`.
  if (!fs::is_directory(status) || !fs::is_empty(directory, error) || error)
    throw HostError(directory.string() +
                    ": exists and is not an empty directory; new-part writes into a new or "
                    "empty one (choose another with --dir)");
}

void writeFile(const fs::path& path, const std::string& text) {
  // Binary mode keeps the line ends as the template has them on every platform.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closed before the test, because buffered text may reach the disk only now and a full disk
  // would show up here. A failed open is caught by the same test, as the stream stays in its
  // failed state.
  out.close();
  if (!out)
    throw HostError(path.string() + ": could not be written: " + std::strerror(errno));
}

void writeProject(const CommonOptions& common, const NewPartRequest& request) {
  const fs::path directory = request.directory.empty() ? fs::path(request.name)
                                                       : fs::path(request.directory);
  // Must come before the directory is made and any file written: writeFile truncates what it
  // opens, so this check is what keeps existing files from being overwritten.
  requireEmptyDirectoryOrNothing(directory);
  std::error_code error;
  fs::create_directories(directory, error);
  if (error)
    throw HostError(directory.string() + ": could not be made: " + error.message());
  Log log(common.quiet);
  // Files are written one at a time and not removed on failure. If the third cannot be written,
  // the first two stay, and a second run into the same directory is refused until it is emptied.
  for (const PartTemplate& file : kPartTemplates) {
    const fs::path path = directory / filledIn(file.path, request);
    writeFile(path, filledIn(file.text, request));
    log.Line("wrote " + path.string());
  }
  log.Line("made part project " + directory.string() + " (class and module " + request.name +
           ", kind " + request.kind + ")");
}

} // namespace

void NewPartCommand(const CommonOptions& common, NewPartRequest request) {
  // Settled before writeProject, since both the templates and the closing log line use the kind.
  // `request` is taken by value, so the caller's copy keeps its empty kind.
  if (request.kind.empty())
    request.kind = kDefaultKindPrefix + request.name;
  writeProject(common, request);
}
