//===- kelvora/ScriptHelp.cpp - The script table in words -----------------===//

#include "ScriptHelp.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace {

/// The lines of `text`.
std::vector<std::string> linesOf(const std::string& text) {
  // An empty text gives no lines at all, and a final "\n" adds no empty line after it, because
  // getline takes the break as the end of the line before.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The help is plain text, so the backquotes that mark code in the descriptions go;
// ScriptCommandTable keeps them, since Markdown reads them.
std::string withoutCodeMarks(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '`'), text.end());
  return text;
}

/// `text` cut at blanks into lines of at most `width` characters.
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
  // Starting with one empty line keeps back() valid and the result non-empty, which helpEntry
  // relies on when it takes description.front().
  std::vector<std::string> lines(1);
  std::istringstream in(text);
  for (std::string word; in >> word;) {
    // The 1 is the blank before the word. A word longer than `width` is not cut: it stands alone
    // on a line that is too long.
    if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width)
      lines.emplace_back();
    lines.back() += (lines.back().empty() ? "" : " ") + word;
  }
  return lines;
}

/// One help entry: the forms, then the description from column kColumn,
/// beside the last form when it fits.
std::string helpEntry(const ScriptCommand& command) {
  // Descriptions get 79 - 27 = 52 characters a line.
  constexpr std::size_t kIndent = 2, kColumn = 27, kWidth = 79;
  std::vector<std::string> forms = linesOf(command.usage);
  std::vector<std::string> description =
      wrapped(withoutCodeMarks(command.description), kWidth - kColumn);
  std::string entry;
  // Every form but the last has a line to itself. Writing i + 1 < size avoids size() - 1, which
  // would wrap round for an empty list; forms.back() below still needs a usage of at least one
  // line.
  for (std::size_t i = 0; i + 1 < forms.size(); ++i)
    entry += std::string(kIndent, ' ') + forms[i] + "\n";
  std::string last = std::string(kIndent, ' ') + forms.back();
  // The + 1 keeps a blank between form and description. "  save" has 6 characters and is padded
  // with 21 blanks to column 27; an indented form of 27 or more puts the description on the next
  // line.
  if (last.size() + 1 <= kColumn)
    entry += last + std::string(kColumn - last.size(), ' ') + description.front() + "\n";
  else
    entry += last + "\n" + std::string(kColumn, ' ') + description.front() + "\n";
  for (std::size_t i = 1; i < description.size(); ++i)
    entry += std::string(kColumn, ' ') + description[i] + "\n";
  return entry;
}

// A bare '|' would end the table cell, so "on|off" becomes "on\|off".
std::string escapedForTable(const std::string& text) {
  std::string escaped;
  for (char c : text)
    escaped += c == '|' ? std::string("\\|") : std::string(1, c);
  return escaped;
}

} // namespace

// The usage "pointer W X,Y\npointer W out" becomes "pointer W X,Y, pointer W out".
std::string OneLineUsage(const ScriptCommand& command) {
  std::string usage;
  for (const std::string& form : linesOf(command.usage))
    usage += (usage.empty() ? "" : ", ") + form;
  return usage;
}

std::string ScriptLanguageSummary() {
  std::string help =
      "A session script has one command per line; '#' starts a comment\n"
      "(except in a colour #RRGGBB). A word with blanks is quoted, with \\\" for a\n"
      "quote and \\\\ for a backslash: \"My Documents/box.kvd\". Paths are relative to\n"
      "the script's directory (the current one for standard input or a pipe; DIR\n"
      "with run --in DIR); positions are window coordinates, origin bottom-left,\n"
      "y upward.\n";
  for (const ScriptCommand& command : ScriptCommands())
    help += helpEntry(command);
  return help;
}

std::string ScriptCommandTable() {
  std::string table = "| command | what it does |\n|---|---|\n";
  for (const ScriptCommand& command : ScriptCommands()) {
    std::string forms;
    // Each form gets its own pair of backquotes, so the commas between forms stay outside the code
    // marks.
    for (const std::string& form : linesOf(command.usage))
      forms += (forms.empty() ? "`" : ", `") + escapedForTable(form) + "`";
    table += "| " + forms + " | " + escapedForTable(command.description) + " |\n";
  }
  return table;
}
