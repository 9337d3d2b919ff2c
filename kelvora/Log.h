//===- kelvora/Log.h - What the program tells the user --------------------===//
#pragma once

#include <iostream>
#include <string>

/// The log goes to standard output, one line per thing done; --quiet keeps
/// it back. Errors and trace lines go to standard error, never here.
class Log {
public:
  explicit Log(bool quiet) : fQuiet(quiet) {}
  void Line(const std::string& text) const {
    if (!fQuiet)
      std::cout << text << '\n';
  }

private:
  bool fQuiet;
};
