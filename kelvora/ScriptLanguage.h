//===- kelvora/ScriptLanguage.h - Every command of session scripts --------===//
///
/// \file
/// The script language is one table, in ScriptLanguage.cpp: each row gives
/// a command's keyword, its usage, what it does, its parser and its handler.
/// The parser, the help text and README's command table (ScriptHelp.h) all
/// come from it, so adding a command is adding a row and writing its handler.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Script.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ScriptCommand {
  const char* keyword;
  /// Its forms, one per line, e.g. "window W [WxH]".
  const char* usage;
  /// What it does, for the help and README; `code` is marked as in Markdown.
  const char* description;
  /// The words after the keyword bound to the command's handler; raises
  /// std::invalid_argument saying what is wrong with them.
  std::function<ScriptAction(const Words&)> parse;
};

/// Every command, in the order the help lists them.
const std::vector<ScriptCommand>& ScriptCommands();

/// The command whose keyword is `keyword`; null when there is none.
const ScriptCommand* FindScriptCommand(std::string_view keyword);
