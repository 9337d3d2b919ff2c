//===- kelvora/main.cpp - The host program's command line ------------------===//
//
// Exit status: 0 when everything worked, 1 when the work failed (one line on
// standard error says where and why), 2 when the command line is wrong.
//
//===----------------------------------------------------------------------===//

#include "Commands.h"
#include "Errors.h"
#include "Script.h"

#include "support/Text.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace {

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

void addCommonOptions(CLI::App& command, CommonOptions& options) {
  command
      .add_option("--trace-level", options.traceLevel,
                  "Trace the part's method calls on standard error while N > 0 "
                  "(default: $SOM_TRACELEVEL, else 0)")
      ->type_name("N")
      ->check(CLI::Validator(
          [](const std::string& text) {
            return ParseCount(text) ? std::string() : DescribeBadCount(text);
          },
          "", "trace level"));
  command.add_option("--parts-dir", options.partsDirectory,
                     "Load part modules from DIR (default: parts beside the program, else "
                     "../lib/kelvora/parts from it)")
      ->type_name("DIR");
  command.add_flag("--quiet", options.quiet, "Print no log on standard output and ring no bell");
}

CLI::Validator sizeCheck() {
  return CLI::Validator(
      [](const std::string& text) { return ParseSize(text) ? std::string() : DescribeBadSize(text); },
      "", "size");
}

std::string programFooter() {
  return std::string("\nExit status: 0 on success, 1 on failure (one line on standard error "
                     "names the file and what is wrong), 2 for a wrong command line.\n\n") +
         ScriptLanguageSummary();
}

/// A command-line mistake on one line, as every other failure is.
std::string usageMessage(const CLI::App*, const CLI::Error& error) {
  return "kelvora: " + std::string(error.what()) + " (see kelvora --help)\n";
}

} // namespace

int main(int argc, char** argv) {
  CLI::App app{"kelvora: make, show and script compound documents whose root part is a "
               "colour-box part."};
  app.require_subcommand(1);
  app.failure_message(usageMessage);

  CommonOptions options;
  std::function<void()> work;

  CLI::App* newCommand = app.add_subcommand(
      "new", "Make a document whose root part is a new colour-box part, shown in a window "
             "named main, and save it");
  std::string newDocument;
  std::string newSize = "320x240";
  bool force = false;
  newCommand->add_option("DOC", newDocument, "The document to make (e.g. box.kvd)")->required();
  newCommand->add_option("--size", newSize, "The size of the window's root frame")
      ->type_name("WxH")
      ->check(sizeCheck())
      ->capture_default_str();
  newCommand->add_flag("--force", force,
                       "Replace an existing document (a file that is not one is never replaced)");
  addCommonOptions(*newCommand, options);
  newCommand->callback([&] {
    work = [&] { NewCommand(options, newDocument, *ParseSize(newSize), force); };
  });

  CLI::App* showCommand = app.add_subcommand(
      "show", "Open a document, draw each of its windows into a PNG and print its summary");
  std::string showDocument;
  std::string png;
  showCommand->add_option("DOC", showDocument, "The document to show")->required();
  showCommand->add_option("--png", png,
                          "Draw the first window into OUT.png, the others into OUT-2.png, "
                          "OUT-3.png, ... (default: DOC with the extension .png)")
      ->type_name("OUT.png");
  addCommonOptions(*showCommand, options);
  showCommand->callback([&] { work = [&] { ShowCommand(options, showDocument, png); }; });

  CLI::App* runCommand = app.add_subcommand(
      "run", "Run a session script and print its log; its paths are relative to its directory");
  std::string scriptPath;
  runCommand->add_option("SCRIPT", scriptPath, "The script to run (e.g. examples/demo.kvs)")
      ->required();
  runCommand->footer(std::string("\n") + ScriptLanguageSummary());
  addCommonOptions(*runCommand, options);
  runCommand->callback([&] { work = [&] { RunCommand(options, scriptPath); }; });

  CLI::App* demoCommand = app.add_subcommand(
      "demo", "Run the built-in demo (examples/demo.kvs): the whole life of a colour-box part, "
              "leaving demo.kvd, demo-clone.kvd and PNGs in DIR");
  std::string outDirectory = "kelvora-demo";
  demoCommand->add_option("--out", outDirectory, "Where the demo's files go (made when missing)")
      ->type_name("DIR")
      ->capture_default_str();
  addCommonOptions(*demoCommand, options);
  demoCommand->callback([&] { work = [&] { DemoCommand(options, outDirectory); }; });

  // Set last: a subcommand made after it would show it too.
  app.footer(programFooter());

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Prints the help asked for, or the one-line usage message.
    return app.exit(error) == 0 ? 0 : kUsageError;
  }

  try {
    work();
  } catch (const ScriptError& failure) {
    // Masked: a path or a stored name may hold a newline; the error stays one line.
    std::cerr << MaskControlCharacters(failure.what()) << '\n';
    return kFailed;
  } catch (const std::exception& failure) {
    std::cerr << MaskControlCharacters("kelvora: " + DescribeError(failure)) << '\n';
    return kFailed;
  }
  return 0;
}
