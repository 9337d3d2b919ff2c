//===- kelvora/ScriptHelp.h - The script table in words -------------------===//
///
/// \file
/// The script language's table (ScriptLanguage.h) rendered for people: a
/// command's forms on one line for usage errors, the program's help, and
/// README's table of commands. Everything here is made from the table's
/// rows, so it cannot disagree with what the parser accepts.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "ScriptLanguage.h"

#include <string>

/// The command's forms on one line, separated by ", ", for usage errors.
std::string OneLineUsage(const ScriptCommand& command);

/// The script language for the program's help: its rules and one entry per
/// command.
std::string ScriptLanguageSummary();

/// README's table of the commands, in Markdown, ending in a newline.
std::string ScriptCommandTable();
