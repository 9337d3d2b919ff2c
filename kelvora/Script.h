//===- kelvora/Script.h - Session scripts: their words and parser ---------===//
///
/// \file
/// A session script has one command per line; a line ends at "\n", "\r\n" or
/// a lone "\r", and holds no NUL. Words are separated by blanks (space, tab).
/// A word holding blanks is quoted: "My Documents/box.kvd", with \" for a
/// quote and \\ for a backslash inside; a '"' elsewhere in a word is a
/// mistake. An unquoted word beginning with '#' starts a comment that runs to
/// the end of the line, except a colour "#RRGGBB". Blank and comment lines
/// are ignored.
/// What each command's words mean is ScriptLanguage.h's table; this file cuts
/// lines into words and hands each line to its row. A script is parsed whole
/// before any command runs, so a mistake anywhere in it is reported before
/// anything is done.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Syntax.h"

#include "support/Limits.h"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class ScriptContext;

/// A parsed command, its words bound to its handler: runs it in a context.
using ScriptAction = std::function<void(ScriptContext&)>;

/// The words of one command after its keyword, with the checks every parser
/// needs. Each check raises std::invalid_argument naming what was expected.
class Words {
public:
  Words(std::vector<std::string> words, std::string usage)
      : fWords(std::move(words)), fUsage(std::move(usage)) {}

  std::size_t Count() const { return fWords.size(); }
  const std::string& At(std::size_t index) const { return fWords.at(index); }

  /// Raises "usage: ..." unless there are between `least` and `most` words.
  void RequireCount(std::size_t least, std::size_t most) const;
  /// Raises unless word `index` is `keyword`.
  void RequireKeyword(std::size_t index, const char* keyword) const;

  /// Word `index` as a path: any text but the empty one.
  std::string PathAt(std::size_t index) const;
  /// Word `index` as a window or frame name (IsName).
  std::string Name(std::size_t index) const;
  Size SizeAt(std::size_t index) const;
  POINTL PositionAt(std::size_t index) const;
  std::uint32_t CountAt(std::size_t index) const;
  Colour ColourAt(std::size_t index) const;

  [[noreturn]] static void Fail(const std::string& message);

private:
  std::vector<std::string> fWords;
  std::string fUsage;
};

struct ScriptLine {
  int number;                     ///< from 1
  std::string keyword;            ///< the command's
  std::vector<std::string> words; ///< after the keyword, unquoted
  ScriptAction run;
};

struct Script {
  std::string name; ///< how errors name the script, e.g. "examples/demo.kvs"
  std::vector<ScriptLine> lines;
  /// Where its relative paths start when nothing else says; "" for the
  /// current directory.
  std::filesystem::path baseDirectory;
};

/// A mistake in a script: `what()` is "NAME:LINE: message".
class ScriptError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// "NAME:LINE: " for errors about line `number` of the script `name`.
std::string Where(const std::string& name, int number);

/// Parses `text`; raises ScriptError for the first line that is not a
/// command of the language.
Script ParseScript(std::string name, const std::string& text);

/// `text` as one word of a script, for programs that write scripts: as it
/// is when it reads back so, else quoted. Raises HostError for text holding a
/// line break or a NUL, which no script can hold.
std::string ScriptWord(std::string_view text);

/// The largest script read: scripts are short text, and a device such as
/// /dev/zero must not fill memory.

/// Reads and parses the script at `path`; "-" is standard input, named
/// "<stdin>". A script that is a regular file takes its paths from its
/// directory; one read from standard input, a pipe, or any path under /dev
/// or /proc (such as /dev/stdin) from the current directory. Raises
/// HostError "PATH: ..." when there is no such file, it is a directory, it
/// cannot be read, or it holds more than kMaxScriptBytes; ScriptError for a
/// mistake in it.
Script LoadScript(const std::string& path);
