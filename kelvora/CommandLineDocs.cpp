//===- kelvora/CommandLineDocs.cpp - The man page and the bash completion --===//
//
// Both walk the same CLI::App that parses the command line: a subcommand or
// option added there appears in both at the next build.
//
//===----------------------------------------------------------------------===//

#include "CommandLineDocs.h"

#include "ScriptHelp.h"
#include "ScriptLanguage.h"

#include <map>
#include <set>
#include <sstream>

namespace {

// CLI11 returns only the subcommands parsed on this run when it is called without a filter. A
// filter that accepts everything gives all the declared ones, whatever command line is being
// handled.
std::vector<const CLI::App*> subcommandsOf(const CLI::App& program) {
  return program.get_subcommands([](const CLI::App*) { return true; });
}

/// Options in no group are the program's hidden ones (e.g. --man).
bool isShown(const CLI::Option* option) { return !option->get_group().empty(); }

// A flag expects no value, so its maximum is 0. Both the man page's value name and the
// completion's value rows depend on this test.
bool takesValue(const CLI::Option* option) { return option->get_expected_max() > 0; }

// The order matters: argumentCases uses an argument's index here as its position on the command
// line.
std::vector<const CLI::Option*> positionalsOf(const CLI::App& command) {
  return command.get_options(
      [](const CLI::Option* option) { return isShown(option) && option->get_positional(); });
}

// An option passes only if it has a short or long name, so spellingsOf never answers an empty list
// for one of these. An option that also has a positional name appears in positionalsOf too.
std::vector<const CLI::Option*> optionsOf(const CLI::App& command) {
  return command.get_options(
      [](const CLI::Option* option) { return isShown(option) && option->nonpositional(); });
}

/// Every spelling of the option: "-V", "--version".
std::vector<std::string> spellingsOf(const CLI::Option* option) {
  std::vector<std::string> names;
  for (const std::string& name : option->get_snames())
    names.push_back("-" + name);
  // Long names come after the short ones, so the last entry is a long spelling whenever the option
  // has one; isCommon compares that entry.
  for (const std::string& name : option->get_lnames())
    names.push_back("--" + name);
  return names;
}

/// The options every subcommand shares with the program (--quiet, ...).
std::set<std::string> commonSpellings(const CLI::App& program) {
  std::set<std::string> common;
  for (const CLI::Option* option : optionsOf(program))
    for (const std::string& name : spellingsOf(option))
      common.insert(name);
  return common;
}

bool isCommon(const CLI::Option* option, const std::set<std::string>& common) {
  // One spelling decides: an option of a subcommand whose last spelling is also the program's
  // counts as common, even if its short names differ. The option must have come from optionsOf,
  // since back() needs at least one spelling.
  return common.contains(spellingsOf(option).back());
}

// The man page.

/// Text safe in roff: backslashes and hyphens escaped, `code` in bold, and
/// no line that starts with a control character.
std::string roff(const std::string& text) {
  std::string out;
  // The text may be placed at the start of an output line, so it begins as a line start. Both
  // states carry over from character to character: "`a-b`" becomes "\fBa\-b\fR", the first
  // backtick opening bold and the second closing it.
  bool bold = false, lineStart = true;
  for (char c : text) {
    // roff reads a line that starts with '.' or ' as a request and would not print it. The
    // zero-width \& in front makes it ordinary text. The character itself is still added below.
    if (lineStart && (c == '.' || c == '\''))
      out += "\\&";
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else if (c == '`')
      out += (bold = !bold) ? "\\fB" : "\\fR";
    else
      out += c;
    lineStart = c == '\n';
  }
  return out;
}

std::string optionTerm(const CLI::Option* option) {
  std::string term;
  for (const std::string& name : spellingsOf(option))
    term += (term.empty() ? "\\fB" : ", \\fB") + roff(name) + "\\fR";
  // The value's type name follows the last spelling in italics, so an option -o, --out taking FILE
  // gives "\fB\-o\fR, \fB\-\-out\fR \fIFILE\fR".
  if (takesValue(option))
    term += " \\fI" + roff(option->get_type_name()) + "\\fR";
  return term;
}

std::string optionEntry(const CLI::Option* option) {
  std::string description = option->get_description();
  // The default is added before roff() runs, so hyphens and backslashes in it are escaped with the
  // rest of the description.
  if (!option->get_default_str().empty())
    description += " (default: " + option->get_default_str() + ")";
  // .TP takes the next line as the tag and what follows as its indented body, so the term has to
  // stay on one line of its own.
  return ".TP\n" + optionTerm(option) + "\n" + roff(description) + "\n";
}

std::string synopsisOf(const CLI::App& command) {
  std::string line = "\\fBkelvora " + roff(command.get_name()) + "\\fR [\\fIoptions\\fR]";
  for (const CLI::Option* argument : positionalsOf(command)) {
    std::string name = "\\fI" + roff(argument->get_name()) + "\\fR";
    // A required argument DOC is shown bare, an optional one as [DOC].
    line += " " + (argument->get_required() ? name : "[" + name + "]");
  }
  return line;
}

// The command's description should have no closing full stop, as one is added here. Options shared
// with the program are skipped because ManPage lists them once under COMMON OPTIONS.
std::string commandSection(const CLI::App& command, const std::set<std::string>& common) {
  std::string section =
      ".SS " + synopsisOf(command) + "\n" + roff(command.get_description()) + ".\n";
  for (const CLI::Option* argument : positionalsOf(command))
    section += ".TP\n\\fI" + roff(argument->get_name()) + "\\fR\n" +
               roff(argument->get_description()) + "\n";
  for (const CLI::Option* option : optionsOf(command))
    if (!isCommon(option, common))
      section += optionEntry(option);
  return section;
}

/// The script language's rules: the summary's lines before its first
/// command entry (entries are indented).
std::string scriptRules() {
  std::istringstream summary(ScriptLanguageSummary());
  std::string rules, line;
  // An empty line does not start with a space, so blank lines between the rules are kept; the
  // first indented line ends the reading.
  while (std::getline(summary, line) && !line.starts_with(" "))
    rules += line + "\n";
  return rules;
}

std::string scriptSection() {
  std::string section = ".SH SCRIPT LANGUAGE\n" + roff(scriptRules());
  for (const ScriptCommand& command : ScriptCommands()) {
    std::istringstream forms(command.usage);
    std::string form, term;
    // A command's usage may hold several forms, one per line. The first is the .TP tag and each
    // later one is joined by .TQ, which adds a further tag to the same entry: "a\nb" gives
    // \fBa\fR, .TQ, \fBb\fR, then the one description.
    while (std::getline(forms, form))
      term += (term.empty() ? "" : "\n.TQ\n") + ("\\fB" + roff(form) + "\\fR");
    section += ".TP\n" + term + "\n" + roff(command.description) + "\n";
  }
  return section;
}

// This text is appended as it stands, without roff(), so its hyphens in options and its font
// changes are escaped by hand, and a line starting with '.' is a macro. It opens with .SH and so
// must follow a newline, which scriptSection leaves.
constexpr const char* kManTail = R"roff(.SH ENVIRONMENT
.TP
.B KELVORA_PARTS_PATH
Folders searched for part kinds after the program's own parts folder and
~/.local/lib/kelvora/parts, separated by ':'.
.TP
.B SOM_TRACELEVEL
The trace level when \fB\-\-trace\-level\fR is not given: a whole number; the
part's method calls are traced on standard error while it is above 0.
.TP
.B DISPLAY\fR, \fBWAYLAND_DISPLAY
The display \fBkelvora view\fR opens its windows on.
.TP
.B SDL_VIDEODRIVER\fR, \fBSDL_AUDIODRIVER
The drivers \fBkelvora view\fR uses for its windows and its tones.
.SH FILES
.TP
.I ../lib/kelvora/parts/\fR (from the program), \fI~/.local/lib/kelvora/parts/
Part modules \fIMODULE\fB.so\fR, each with its manifest \fIMODULE\fB.kvpart\fR
naming the kinds it makes; folders of \fBKELVORA_PARTS_PATH\fR and
\fB\-\-parts\-dir\fR are searched after these. A kind found twice is an error.
.TP
.I DOC\fB.kvd
A document: one SQLite database.
.TP
.I SCRIPT\fB.kvs
A session script, run by \fBkelvora run\fR.
.SH EXIT STATUS
.TP
.B 0
Everything worked.
.TP
.B 1
The work failed; one line on standard error names the file and what is wrong.
.TP
.B 2
The command line is wrong; the unknown command or option is named.
.SH EXAMPLES
.TP
.B kelvora new box.kvd \-\-seed 5
A document whose root part is a colour-box part, in a window "main".
.TP
.B kelvora show box.kvd
Draws it into box.png and prints its summary.
.TP
.B kelvora new page.kvd \-\-kind Kelvora:Kind:Page
A document whose root part is a page, the container part; a script's embed
command puts frames of other parts into it.
.TP
.B kelvora run session.kvs \-\-in out
Runs a session script, its documents and pictures going into out/.
.TP
.B kelvora view box.kvd \-\-record session.kvs
Shows it in desktop windows and writes the session as a script.
.TP
.B kelvora dump \- < box.kvd
Prints every storage unit of a document read from standard input.
)roff";

// The bash completion.

/// How a value or an argument of `command` is completed, by the name the
/// command line gives it: a type name such as "OUT.png" takes files of its
/// extension. Where a subcommand means another thing by a name (a new kind,
/// a module's file), its own row says so.
std::string completionOf(const std::string& command, const std::string& name) {
  // The key is the subcommand and the name with one space between. These rows are looked up before
  // the general ones, so KIND is free text for new-part but "kinds" for a subcommand without a row
  // here.
  static const std::map<std::string, std::string> bySubcommand = {
      {"new-part KIND", "text"},
      {"manifest KIND", "text"},
      {"check-part MODULE", "files:so"},
  };
  static const std::map<std::string, std::string> byName = {
      {"DIR", "dirs"},          {"KIND", "kinds"},       {"COMMAND", "commands"},
      {"DOC", "files:kvd"},     {"SCRIPT", "files:kvs"},
  };
  if (auto found = bySubcommand.find(command + " " + name); found != bySubcommand.end())
    return found->second;
  if (auto found = byName.find(name); found != byName.end())
    return found->second;
  // With no row in either table, the part after the last dot is the extension: "OUT.png" has its
  // dot at 3 and gives "files:png". A name without a dot gives "text", which offers nothing. The
  // answer is written unquoted after echo in the script, so it must be a single plain shell word.
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? "text" : "files:" + name.substr(dot + 1);
}

// Only the quotes are added, so the word itself must not hold a single quote.
std::string shellWord(const std::string& word) { return "'" + word + "'"; }

std::string optionsCase(const std::string& command, const std::vector<const CLI::Option*>& options) {
  // The set sorts the spellings and drops duplicates, which keeps the generated row the same
  // whatever order the options were declared in.
  std::set<std::string> sorted;
  for (const CLI::Option* option : options)
    for (const std::string& name : spellingsOf(option))
      sorted.insert(name);
  std::string words;
  for (const std::string& name : sorted)
    words += (words.empty() ? "" : " ") + name;
  return "    " + shellWord(command) + ") echo " + shellWord(words) + " ;;\n";
}

// Rows match "$1 $2" as one string. For the program's own options `command` is empty, so the
// pattern starts with the space, as in ' --name'. Flags get no row and fall through to "none",
// which tells _kelvora not to skip the word after them.
std::string valueCases(const std::string& command, const std::vector<const CLI::Option*>& options) {
  std::string cases;
  for (const CLI::Option* option : options)
    if (takesValue(option))
      for (const std::string& name : spellingsOf(option))
        cases += "    " + shellWord(command + " " + name) + ") echo " +
                 completionOf(command, option->get_type_name()) + " ;;\n";
  return cases;
}

std::string argumentCases(const CLI::App& command) {
  std::string cases;
  std::vector<const CLI::Option*> arguments = positionalsOf(command);
  // Positions count from 0, like the `arguments` counter in _kelvora: the first argument of show
  // is the row 'show 0'. A position past the last one falls to the default "text".
  for (std::size_t i = 0; i < arguments.size(); ++i)
    cases += "    " + shellWord(command.get_name() + " " + std::to_string(i)) + ") echo " +
             completionOf(command.get_name(), arguments[i]->get_name()) + " ;;\n";
  return cases;
}

// _kelvora walks the words before the cursor to find the subcommand and count its arguments,
// skipping each option's value. For "show a.kvd" and then a new word, the subcommand is show and
// the count is 1, so it asks for 'show 1'. An option just before the cursor that takes a value is
// completed first, then option names, then subcommands or arguments. The lookup functions and the
// subcommand list it uses are generated by BashCompletion under these exact names.
constexpr const char* kCompletionFunctions = R"bash(
# Completes $2 as what $1 names: dirs, kinds (asked of program $3),
# commands, files:EXT, or text (nothing to offer).
_kelvora_offer() {
  case $1 in
    dirs) COMPREPLY=($(compgen -d -- "$2")) ;;
    kinds)
      COMPREPLY=($(compgen -W "$("$3" kinds 2>/dev/null | sed 's/: module .*//')" -- "$2"))
      # Kinds hold ':', at which bash splits words.
      if declare -F __ltrim_colon_completions >/dev/null; then __ltrim_colon_completions "$2"; fi ;;
    commands) COMPREPLY=($(compgen -W "$_kelvora_subcommands" -- "$2")) ;;
    files:*) COMPREPLY=($(compgen -f -X "!*.${1#files:}" -- "$2") $(compgen -d -- "$2")) ;;
    *) COMPREPLY=() ;;
  esac
}

_kelvora() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local words=("${COMP_WORDS[@]}") cword=$COMP_CWORD
  if declare -F _get_comp_words_by_ref >/dev/null; then
    _get_comp_words_by_ref -n : cur prev words cword
  fi
  # The subcommand, the arguments before the word, and whether -- ended the options.
  local subcommand='' arguments=0 ended=0 i word
  for ((i = 1; i < cword; i++)); do
    word=${words[i]}
    if ((ended)) || [[ $word != -* ]]; then
      if [[ -z $subcommand ]]; then subcommand=$word; else arguments=$((arguments + 1)); fi
    elif [[ $word == -- ]]; then
      ended=1
    elif [[ $(_kelvora_value "$subcommand" "$word") != none ]]; then
      i=$((i + 1)) # the option's value
    fi
  done
  if [[ -n $subcommand && " $_kelvora_subcommands " != *" $subcommand "* ]]; then
    COMPREPLY=()
    return
  fi
  if ((!ended)) && [[ $prev == -* && $(_kelvora_value "$subcommand" "$prev") != none ]]; then
    _kelvora_offer "$(_kelvora_value "$subcommand" "$prev")" "$cur" "$1"
  elif ((!ended)) && [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_kelvora_options "$subcommand")" -- "$cur"))
  elif [[ -z $subcommand ]]; then
    _kelvora_offer commands "$cur"
  else
    _kelvora_offer "$(_kelvora_argument "$subcommand" "$arguments")" "$cur" "$1"
  fi
}

complete -o filenames -F _kelvora kelvora
)bash";

} // namespace

std::string ManPage(const CLI::App& program, const std::string& version) {
  std::string summary = program.get_description();
  // The prefix is nine characters long. It goes because both places that use the summary write the
  // program's name themselves.
  if (summary.starts_with("kelvora: "))
    summary.erase(0, 9);
  // DESCRIPTION continues the summary with ". Every subcommand", so a full stop left here would be
  // doubled.
  if (summary.ends_with("."))
    summary.pop_back();
  // The empty third field leaves the date out of the header, and .nh turns off hyphenation, so
  // names are not split at line ends. `version` is inserted without roff().
  std::string page = ".TH KELVORA 1 \"\" \"kelvora " + version + "\" \"User Commands\"\n.nh\n" +
                     ".SH NAME\nkelvora \\- " + roff(summary) + "\n.SH SYNOPSIS\n";
  // Without .br, roff would fill the synopses into one paragraph.
  for (const CLI::App* command : subcommandsOf(program))
    page += synopsisOf(*command) + "\n.br\n";
  page += "\\fBkelvora\\fR \\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n"
          ".SH DESCRIPTION\n\\fBkelvora\\fR: " +
          roff(summary) +
          ". Every subcommand takes the common options, before or after its name; "
          "\\fB\\-\\-\\fR ends the options, so that a later word starting with "
          "\\fB\\-\\fR is an argument.\n.SH COMMON OPTIONS\n";
  for (const CLI::Option* option : optionsOf(program))
    page += optionEntry(option);
  page += ".SH COMMANDS\n";
  std::set<std::string> common = commonSpellings(program);
  for (const CLI::App* command : subcommandsOf(program))
    page += commandSection(*command, common);
  return page + scriptSection() + kManTail;
}

std::string BashCompletion(const CLI::App& program) {
  std::string subcommands, options, values, arguments;
  // The empty command name stands for the words before any subcommand; _kelvora passes an empty $1
  // until it has found one.
  options += optionsCase("", optionsOf(program));
  values += valueCases("", optionsOf(program));
  for (const CLI::App* command : subcommandsOf(program)) {
    // Names are separated by single spaces, since the script finds a subcommand by looking for it
    // with a space on each side.
    subcommands += (subcommands.empty() ? "" : " ") + command->get_name();
    options += optionsCase(command->get_name(), optionsOf(*command));
    values += valueCases(command->get_name(), optionsOf(*command));
    arguments += argumentCases(*command);
  }
  // In a shell case the first matching pattern wins, so the catch-all rows must stay after the
  // generated ones. _kelvora_options has no catch-all and prints nothing for a name it does not
  // know.
  return "# bash completion for kelvora, made by the program from its own command line.\n\n"
         "_kelvora_subcommands=" +
         shellWord(subcommands) +
         "\n\n# The options of subcommand $1 ('' before the subcommand).\n"
         "_kelvora_options() {\n  case $1 in\n" +
         options +
         "  esac\n}\n\n# What the value of option $2 of subcommand $1 is (see _kelvora_offer);\n"
         "# none for an option that takes no value.\n_kelvora_value() {\n  case \"$1 $2\" in\n" +
         values +
         "    *) echo none ;;\n  esac\n}\n\n# What argument $2 (from 0) of subcommand $1 is.\n"
         "_kelvora_argument() {\n  case \"$1 $2\" in\n" +
         arguments + "    *) echo text ;;\n  esac\n}\n" + kCompletionFunctions;
}
