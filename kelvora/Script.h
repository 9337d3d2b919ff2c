//===- kelvora/Script.h - Session scripts: their commands and parser ------===//
///
/// \file
/// A session script has one command per line. Words are separated by blanks;
/// a word beginning with '#' starts a comment that runs to the end of the
/// line, except a colour "#RRGGBB". Blank and comment lines are ignored.
/// A script is parsed whole before any command runs, so a mistake anywhere
/// in it is reported before anything is done.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Syntax.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace cmd {

struct New { std::string document; };
struct Open { std::string document; };
struct Save {};
struct SaveAs { std::string document; };
struct Close {};
struct CloneInto { std::string document; };
struct Window { std::string window; std::optional<Size> size; };
struct Frame {
  std::string frame;
  std::string window;
  POINTL at;
  Size size;
  std::optional<std::string> view;
  std::optional<std::string> presentation;
};
struct Remove { std::string frame; };
struct CloseFrame { std::string frame; };
struct Activate { std::string window; };
struct Deactivate { std::string window; };
struct Click { std::string window; POINTL at; };
struct Key { std::string window; bool autoRepeat; };
struct Draw { std::string window; std::string png; };
struct Trace { std::uint32_t level; };
struct Srand { std::uint32_t seed; };
struct Print {};

enum class Flag { kActive, kInactive, kNeedsActivating, kNoActivating };
struct ExpectFlag { std::string frame; Flag flag; };
struct ExpectColour { std::string frame; Colour colour; };
struct ExpectFrames { std::uint32_t count; };
struct ExpectBeeps { std::uint32_t count; };

} // namespace cmd

using Command =
    std::variant<cmd::New, cmd::Open, cmd::Save, cmd::SaveAs, cmd::Close, cmd::CloneInto,
                 cmd::Window, cmd::Frame, cmd::Remove, cmd::CloseFrame, cmd::Activate,
                 cmd::Deactivate, cmd::Click, cmd::Key, cmd::Draw, cmd::Trace, cmd::Srand,
                 cmd::Print, cmd::ExpectFlag, cmd::ExpectColour, cmd::ExpectFrames,
                 cmd::ExpectBeeps>;

struct ScriptLine {
  int number; ///< from 1
  Command command;
};

struct Script {
  std::string name; ///< how errors name the script, e.g. "examples/demo.kvs"
  std::vector<ScriptLine> lines;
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

/// One line per command, for the help text.
const char* ScriptLanguageSummary();
