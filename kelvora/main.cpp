//===- kelvora/main.cpp - The host program's command line ------------------===//
//
// Exit status: 0 when everything worked, 1 when the work failed (one line on
// standard error says where and why), 2 when the command line is wrong.
// Output that could not be written (a full disk, a closed pipe) is a failure
// too: standard output is flushed and checked on the way out, whatever ran.
//
// Conventions: `--` ends the options (a later word starting with '-' is an
// argument), `kelvora help [COMMAND]` prints the help of the program or of a
// subcommand, -V is --version. The hidden --man and --bash-completion print
// the man page and the completion script made from this command line.
//
// The common options are declared on the program and on every subcommand,
// bound to the same variables, so they may stand before the subcommand's
// name or after it. Every level accepts extra words during parsing so that
// main, not the parser, names an unknown subcommand or option.
//
//===----------------------------------------------------------------------===//

#include "CheckPart.h"
#include "CommandLineDocs.h"
#include "Commands.h"
#include "Errors.h"
#include "NewPart.h"
#include "ScriptHelp.h"
#include "view/ViewCommand.h"
#include "runtime/som.h"

#include "support/Text.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <unistd.h>

namespace {

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

/// A wrong command line found after parsing: what() is the whole message.
class UsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Fits a yes-or-no test to the parser's convention, in which a validator returns an empty string
// to accept and the error message to refuse. `describe` therefore runs only for refused words.
// Both functions are captured by value because the validator outlives this call. The empty second
// argument adds no text to the option's help.
CLI::Validator checkedBy(std::function<bool(const std::string&)> accepts,
                         std::function<std::string(const std::string&)> describe,
                         const char* name) {
  return CLI::Validator(
      [accepts, describe](const std::string& text) {
        return accepts(text) ? std::string() : describe(text);
      },
      "", name);
}

// Holds a count to the same form here as in ParseCount. A word such as "0x10" or "-1" is refused
// with DescribeBadCount's message before the option's variable is set.
CLI::Validator countCheck(const char* name) {
  return checkedBy([](const std::string& text) { return ParseCount(text).has_value(); },
                   [](const std::string& text) { return DescribeBadCount(text); }, name);
}

// The leading newline sets the footer apart from the option list above it in the help.
std::string programFooter() {
  return std::string("\nExit status: 0 on success, 1 on failure (one line on standard error "
                     "names the file and what is wrong), 2 for a wrong command line.\n\n") +
         ScriptLanguageSummary();
}

/// A command-line mistake on one line, as every other failure is.
std::string usageMessage(const CLI::App*, const CLI::Error& error) {
  // The message must bring its own newline, as the parser prints it unchanged.
  return "kelvora: " + std::string(error.what()) + " (see kelvora --help)\n";
}

/// The program's command line: one method per subcommand declares it and
/// says which command function runs it.
class CommandLine {
public:
  CommandLine() {
    fApp.set_version_flag("-V,--version", "kelvora " KELVORA_VERSION,
                          "Print the program's version and exit");
    fApp.failure_message(usageMessage);
    fApp.allow_extras(); // inherited by the subcommands made below
    fApp.require_subcommand(0, 1);
    addCommonOptions(fApp);
    addKinds();
    addNew();
    addShow();
    addRun();
    addDemo();
    addDump();
    addView();
    addNewPart();
    addCheckPart();
    addManifest();
    addHelp();
    addDocumentOutputs();
    // Set last: a subcommand made after it would show it too.
    fApp.footer(programFooter());
  }

  /// Parses the command line; answers the work it asks for. Raises
  /// CLI::ParseError (help, version, a bad value) or UsageError.
  const std::function<void()>& Parse(int argc, char** argv) {
    try {
      fApp.parse(argc, argv);
    } catch (const CLI::RequiredError&) {
      // `new -x.kvd` lacks DOC because -x.kvd is an unknown option: say so.
      requireNoExtras();
      throw;
    }
    requireNoExtras();
    if (!fWork)
      throw UsageError("kelvora: a subcommand is required: " + subcommandNames());
    return fWork;
  }

  // Lets the parser print what belongs to the error. Help and version count as success and give 0;
  // the parser's various nonzero codes are all folded into the one status for a wrong command
  // line.
  int Exit(const CLI::ParseError& error) { return fApp.exit(error) == 0 ? 0 : kUsageError; }

private:
  // Called for the program and again for each subcommand with the same fCommon, so whichever place
  // an option is written in, the value lands in one variable.
  void addCommonOptions(CLI::App& command) {
    command
        .add_option("--trace-level", fCommon.traceLevel,
                    "Trace the part's method calls on standard error while N > 0 "
                    "(default: $SOM_TRACELEVEL, else 0)")
        ->type_name("N")
        ->check(countCheck("trace level"));
    // Each --parts-dir takes exactly one word. If extra arguments were allowed, "--parts-dir DIR
    // box.kvd" could take box.kvd as a second directory and leave DOC missing.
    command
        .add_option("--parts-dir", fCommon.partsDirectories,
                    "Also find part kinds in DIR, after the program's own parts directory, "
                    "~/.local/lib/kelvora/parts and those of $KELVORA_PARTS_PATH (may be "
                    "given more than once)")
        ->type_name("DIR")
        ->allow_extra_args(false);
    command.add_flag("--quiet", fCommon.quiet, "Print no log on standard output and ring no bell");
  }

  static void addSeedOption(CLI::App& command, Seeding& seeding) {
    addSeedOption(command, seeding.seed);
  }

  // The optional stays empty when --seed is absent, which keeps "no seed given" distinct from a
  // seed of 0.
  static void addSeedOption(CLI::App& command, std::optional<std::uint32_t>& seed) {
    command
        .add_option("--seed", seed,
                    "Seed the colour choice with N, so the run can be repeated "
                    "(default: a random seed)")
        ->type_name("N")
        ->check(countCheck("seed"));
  }

  // Subcommands should be made through here: one added directly to fApp would refuse the common
  // options after its name. The parser owns the returned object.
  CLI::App& addCommand(const char* name, const char* description) {
    CLI::App* command = fApp.add_subcommand(name, description);
    addCommonOptions(*command);
    return *command;
  }

  void addKinds() {
    CLI::App& command =
        addCommand("kinds", "List the part kinds found: kind, module, class and directory");
    // Two nested lambdas: the outer runs during parsing, the inner when main runs the work. The
    // inner one captures `this`, not the option values, so it reads the fields as parsing left
    // them. The other subcommands follow the same pattern.
    command.callback([this] { fWork = [this] { KindsCommand(fCommon); }; });
  }

  void addNew() {
    CLI::App& command =
        addCommand("new", "Make a document whose root part is a new part (a colour-box part unless "
                          "--kind says otherwise), shown in a window named main, and save it");
    command.add_option("DOC", fNew.document, "The document to make (e.g. box.kvd)")->required();
    // Size is converted by hand through ParseSize. The check runs before this function, so a bad
    // word has already been refused and the optional it dereferences holds a value. default_str
    // only puts text in the help; the real default is what fNew.size holds beforehand.
    command
        .add_option_function<std::string>(
            "--size", [this](const std::string& text) { fNew.size = *ParseSize(text); },
            "The size of the window's root frame")
        ->type_name("WxH")
        ->default_str(FormatSize(fNew.size))
        ->check(checkedBy([](const std::string& text) { return ParseSize(text).has_value(); },
                          [](const std::string& text) { return DescribeBadSize(text); }, "size"));
    // capture_default_str copies the field's present value into the help, so the default shown is
    // the one NewCommand gets when --kind is absent.
    command.add_option("--kind", fNew.kind, "The kind of the document's root part")
        ->type_name("KIND")
        ->capture_default_str();
    command.add_flag("--force", fNew.force,
                     "Replace an existing document (a file that is not one is never replaced)");
    addSeedOption(command, fNew.seeding);
    command.callback([this] { fWork = [this] { NewCommand(fCommon, fNew); }; });
  }

  void addShow() {
    CLI::App& command = addCommand(
        "show", "Open a document, draw each of its windows into a PNG and print its summary");
    command.add_option("DOC", fShow.document, "The document to show")->required();
    command
        .add_option("--png", fShow.png,
                    "Draw the window into OUT.png, or several windows into OUT-WINDOW.png "
                    "each (default: DOC with the extension .png); - writes the one window's "
                    "picture to standard output and the summary to standard error")
        ->type_name("OUT.png");
    addPlainOption(command, fShow.plain, "Draw");
    command.callback([this] {
      if (fShow.png == kStandardOutput && isatty(STDOUT_FILENO))
        throw UsageError("kelvora: show: --png - writes a PNG to standard output, which is a "
                         "terminal; redirect it to a file or a pipe");
      fWork = [this] { ShowCommand(fCommon, fShow); };
    });
  }

  void addRun() {
    CLI::App& command =
        addCommand("run", "Run a session script and print its log; its paths are relative to its "
                          "directory, or to DIR with --in");
    command
        .add_option("SCRIPT", fRun.script,
                    "The script to run (e.g. examples/demo.kvs); - reads it from standard "
                    "input, and then its paths, as for /dev/stdin or a pipe, are relative to the "
                    "current directory")
        ->required();
    command
        .add_option("--in", fRun.inDirectory,
                    "Take the script's relative paths from DIR (made when missing), so its "
                    "documents and pictures go there")
        ->type_name("DIR");
    addSeedOption(command, fRun.seeding);
    // Gives "kelvora run --help" the script language as well. The program's own footer does not
    // reach this subcommand, being set after it was made.
    command.footer(std::string("\n") + ScriptLanguageSummary());
    command.callback([this] { fWork = [this] { RunCommand(fCommon, fRun); }; });
  }

  void addDemo() {
    CLI::App& command = addCommand(
        "demo", "Run the built-in demo (examples/demo.kvs): a compound document of colour "
                "boxes, the example part and a page in a page, leaving demo.kvd, "
                "demo-clone.kvd and PNGs in DIR");
    command
        .add_option("--out", fDemo.outDirectory, "Where the demo's files go (made when missing)")
        ->type_name("DIR")
        ->capture_default_str();
    addSeedOption(command, fDemo.seeding);
    addPlainOption(command, fDemo.plain, "Draw");
    command.callback([this] { fWork = [this] { DemoCommand(fCommon, fDemo); }; });
  }

  void addDump() {
    CLI::App& command = addCommand(
        "dump", "Print every storage unit of a document with its references, properties and "
                "values decoded; no part is made, so any document can be read");
    command.add_option("DOC", fDump.document, "The document to read; - reads it from standard input")
        ->required();
    command.add_flag("--json", fDump.json, "Print one JSON object instead of text");
    command.callback([this] { fWork = [this] { DumpCommand(fCommon, fDump); }; });
  }

  void addHelp() {
    CLI::App& command = *fApp.add_subcommand("help", "Print the help of the program, or of COMMAND");
    command.add_option("COMMAND", fHelpTopic, "The subcommand to describe");
    command.callback([this] {
      const CLI::App* topic = &fApp;
      if (!fHelpTopic.empty()) {
        topic = findSubcommand(fHelpTopic);
        if (!topic)
          throw UsageError("kelvora: help: unknown subcommand " + fHelpTopic +
                           "; the subcommands are " + subcommandNames());
      }
      // As --help words it; App::help would describe the help subcommand.
      std::string prefix = topic == &fApp ? fApp.get_name() : fApp.get_name() + " " + fHelpTopic;
      fWork = [this, topic, prefix] {
        std::cout << fApp.get_formatter()->make_help(topic, prefix, CLI::AppFormatMode::Normal);
      };
    });
  }

  /// The hidden options that print the man page and the bash completion.
  void addDocumentOutputs() {
    fApp.add_flag_callback("--man", [this] {
          fWork = [this] { std::cout << ManPage(fApp, KELVORA_VERSION); };
        })
        ->group("");
    fApp.add_flag_callback("--bash-completion", [this] {
          fWork = [this] { std::cout << BashCompletion(fApp); };
        })
        ->group("");
  }

  const CLI::App* findSubcommand(const std::string& name) const {
    for (const CLI::App* command : fApp.get_subcommands({}))
      if (command->get_name() == name)
        return command;
    return nullptr;
  }

  void addView() {
    CLI::App& command = addCommand(
        "view", "Show documents in desktop windows: clicks, keys, focus changes, resizes and "
                "closes go to the framework; Ctrl+S saves, Ctrl+Shift+S saves under a name "
                "typed in the window, Ctrl+Q or closing the last window quits");
    CLI::Option* document =
        command.add_option("DOC", fView.documents, "The documents to show, each in its windows");
    command.add_option("--scale", fView.scale, "Show each pixel as NxN pixels of the screen")
        ->type_name("N")
        ->check(CLI::Range(1, kMaxViewScale))
        ->capture_default_str();
    addPlainOption(command, fView.plain, "Show");
    addSeedOption(command, fView.seed);
    command.add_flag("--save-on-exit", fView.saveOnExit,
                     "Save when quitting, without asking about unsaved changes");
    addRecoveryOptions(command);
    addViewScriptOptions(command, *document);
    command.callback([this] {
      if (fView.documents.empty() && fView.script.empty())
        throw UsageError("kelvora: view: DOC or --script is required");
      if (!fView.script.empty() && fView.recovery != RecoveryChoice::kAsk)
        throw UsageError("kelvora: view: --recover and --discard-recovery answer for DOC, "
                         "not for --script");
      fWork = [this] { ViewCommand(fCommon, fView); };
    });
  }

  void addNewPart() {
    CLI::App& command = addCommand(
        "new-part", "Write a part project that builds against the installed SDK: NAME.cpp, "
                    "CMakeLists.txt, README.md and a session script NAME.kvs, in DIR");
    command.add_option("NAME", fNewPart.name, "The part's class and module name (e.g. DotPart)")
        ->required()
        ->check(CLI::Validator(WhyNotAPartName, "", "part name"));
    command
        .add_option("--kind", fNewPart.kind,
                    std::string("The part's kind (default: ") + kDefaultKindPrefix + "NAME)")
        ->type_name("KIND")
        ->check(CLI::Validator(WhyNotAPartKind, "", "kind"));
    command.add_option("--dir", fNewPart.directory,
                       "Where the project goes: a new or empty directory (default: ./NAME)")
        ->type_name("DIR");
    command.callback([this] { fWork = [this] { NewPartCommand(fCommon, fNewPart); }; });
  }

  void addCheckPart() {
    CLI::App& command = addCommand(
        "check-part", "Tell what the program will think of a part module, without loading it: "
                      "its exports, manifest, SDK stamp, entry and kind; exit status 1 when it "
                      "would be refused");
    command.add_option("MODULE", fCheckPart.module, "The module file (e.g. parts/MYPRT.so)")
        ->required();
    command.callback([this] { fWork = [this] { CheckPartCommand(fCommon, fCheckPart); }; });
  }

  void addManifest() {
    CLI::App& command = addCommand(
        "manifest", "Write a part module's manifest MODULE.kvpart, stamped with this program's "
                    "SDK version, as kelvora_part() does for CMake builds");
    command.add_option("MODULE", fManifest.module, "The module's name (its file is MODULE.so)")
        ->required();
    command.add_option("--kind", fManifest.kind, "The kind the module's parts are")
        ->type_name("KIND")
        ->required();
    command
        .add_option("--class", fManifest.className,
                    "The part class; the module exports CLASSNewClass")
        ->type_name("CLASS")
        ->required();
    command.add_option("--dir", fManifest.directory, "Where the manifest goes, beside the module")
        ->type_name("DIR")
        ->capture_default_str();
    command.callback([this] { fWork = [this] { ManifestCommand(fCommon, fManifest); }; });
  }

  /// view's answers, given beforehand, for a recovery copy of unsaved changes.
  void addRecoveryOptions(CLI::App& command) {
    CLI::Option* recover = command.add_flag_callback(
        "--recover", [this] { fView.recovery = RecoveryChoice::kRecover; },
        "Open the unsaved changes a viewer left in DOC's recovery copy, without asking");
    command
        .add_flag_callback(
            "--discard-recovery", [this] { fView.recovery = RecoveryChoice::kDiscard; },
            "Delete DOC's recovery copy of unsaved changes, without asking")
        ->excludes(recover);
  }

  /// view's --record, and --script with its --pause: a script run visibly
  /// stands instead of `document` and of a recording.
  void addViewScriptOptions(CLI::App& command, CLI::Option& document) {
    CLI::Option* record = command
                              .add_option("--record", fView.record,
                                          "Write the session as a script that kelvora run replays")
                              ->type_name("SESSION.kvs");
    CLI::Option* script =
        command
            .add_option("--script", fView.script,
                        "Run a script visibly instead of opening DOC, then leave its "
                        "windows open")
            ->type_name("S.kvs");
    command
        .add_option("--pause", fView.pauseMilliseconds,
                    "With --script: wait MS milliseconds after each command")
        ->type_name("MS")
        ->check(CLI::Range(0, kMaxViewPause))
        ->capture_default_str()
        ->needs(script);
    document.excludes(script);
    record->excludes(script);
  }

  // `verb` begins the help sentence, so show and demo say "Draw" where view says "Show".
  static void addPlainOption(CLI::App& command, bool& plain, const char* verb) {
    command.add_flag("--plain", plain,
                     std::string(verb) + " the parts' pixels only, without the framework's "
                                         "outlines of placed frames and border of the active one");
  }

  std::string subcommandNames() const {
    std::string names;
    // With an empty filter this gives every declared subcommand; the call without arguments in
    // Parse gives only those found on the command line.
    for (const CLI::App* command : fApp.get_subcommands({}))
      names += (names.empty() ? "" : ", ") + command->get_name();
    return names;
  }

  /// Raises UsageError naming the first word the program or its
  /// subcommand did not take.
  void requireNoExtras() const {
    requireNoExtras(fApp, "kelvora: ");
    for (const CLI::App* command : fApp.get_subcommands())
      requireNoExtras(*command, "kelvora: " + command->get_name() + ": ");
  }

  /// Raises UsageError naming the first word `command` did not take;
  /// `who` begins the message. The parser keeps the `--` that ended the
  /// options among them.
  void requireNoExtras(const CLI::App& command, const std::string& who) const {
    std::vector<std::string> extras = command.remaining();
    std::erase(extras, "--");
    if (extras.empty())
      return;
    const std::string& word = extras.front();
    if (word.starts_with("-"))
      throw UsageError(who + "unknown option " + word);
    if (&command == &fApp)
      throw UsageError(who + "unknown subcommand " + word + "; the subcommands are " +
                       subcommandNames());
    throw UsageError(who + "unexpected argument " + word);
  }

  CLI::App fApp{"kelvora: make, show and script compound documents whose root part is a "
                "colour-box part."};
  CommonOptions fCommon;
  NewRequest fNew;
  ShowRequest fShow;
  RunRequest fRun;
  DemoRequest fDemo;
  DumpRequest fDump;
  ViewOptions fView;
  NewPartRequest fNewPart;
  CheckPartRequest fCheckPart;
  ManifestRequest fManifest;
  std::string fHelpTopic;
  // Empty until a subcommand's callback sets it; Parse takes an empty one to mean that no
  // subcommand was given.
  std::function<void()> fWork;
};

int runWork(const std::function<void()>& work) {
  try {
    work();
  } catch (const ScriptError& failure) {
    somFlushTrace(); // the error line follows the trace lines before it
    // Masked: a path or a stored name may hold a newline; the error stays one line.
    std::cerr << MaskControlCharacters(BoundedText(failure.what(), kMaxMessageLine)) << '\n';
    return kFailed;
  } catch (const std::exception& failure) {
    somFlushTrace();
    std::cerr << MaskControlCharacters(
                     BoundedText("kelvora: " + DescribeError(failure), kMaxMessageLine))
              << '\n';
    return kFailed;
  }
  return 0;
}

/// `status`, or kFailed with one line on standard error when what was
/// written to standard output did not all reach it. A run that failed
/// already said why in its one line; that line stays the only one.
int checkStandardOutput(int status) {
  errno = 0;
  std::cout.flush();
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if ((flushed && std::cout && !std::ferror(stdout)) || status != 0)
    return status;
  std::cerr << "kelvora: cannot write to standard output"
            << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << '\n';
  return kFailed;
}

int runCommandLine(int argc, char** argv) {
  CommandLine commandLine;
  try {
    return runWork(commandLine.Parse(argc, argv));
  } catch (const CLI::ParseError& error) {
    // Prints the help or version asked for, or the one-line usage message.
    return commandLine.Exit(error);
  } catch (const UsageError& error) {
    std::cerr << MaskControlCharacters(BoundedText(error.what(), kMaxMessageLine))
              << " (see kelvora --help)\n";
    return kUsageError;
  }
}

} // namespace

int main(int argc, char** argv) { return checkStandardOutput(runCommandLine(argc, argv)); }
