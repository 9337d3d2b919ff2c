//===- kelvora/view/ViewCommand.cpp - The view subcommand -----------------===//

#include "view/ViewCommand.h"

#include "Log.h"
#include "Script.h"

#include "tone/ToneHost.h"

#include <iostream>
#include <optional>

void ViewCommand(const CommonOptions& options, const ViewOptions& request) {
  std::optional<Script> script;
  if (!request.script.empty())
    script = LoadScript(request.script);
  std::vector<std::string> partsPath = PrepareCommand(options);
  SetToneBellStream(nullptr); // real tones take the bell's place
  std::cout << std::unitbuf;  // each log line is seen as it happens
  Log log(options.quiet);
  RunViewer(partsPath, log, request, script ? &*script : nullptr);
}
