//===- kelvora/Log.h - What the program tells the user --------------------===//
#pragma once

#include "runtime/som.h"
#include "support/Text.h"

#include <iostream>
#include <string>

/// The log goes to standard output, one line per thing done; --quiet keeps
/// it back. Errors and trace lines go to standard error, never here. When
/// standard output carries a picture the log goes to standard error instead.
/// A line stays one line: control characters in it (from a path) are masked.
class Log {
public:
  explicit Log(bool quiet, std::ostream& out = std::cout) : fQuiet(quiet), fOut(out) {}
  void Line(const std::string& text) const {
    if (fQuiet)
      return;
    if (&fOut == &std::cerr)
      somFlushTrace(); // trace lines written before this line come first
    fOut << MaskControlCharacters(text) << '\n';
  }

private:
  bool fQuiet;
  std::ostream& fOut;
};
