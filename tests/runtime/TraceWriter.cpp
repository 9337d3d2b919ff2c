// Writes trace lines to stderr and ends as its arguments say, so a test can
// see what reached the file stderr was sent to:
//   trace_writer LINES END
// LINES numbered lines "trace N", then one line of 70,000 'x' if LINES is
// negative (|LINES| lines); END is "return" (from main with 0), "exit" (exit
// status 1) or "message" (an error line after the trace, then return 1).
#include "runtime/som.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3)
    return 2;
  int lines = std::atoi(argv[1]);
  for (int n = 1; n <= std::abs(lines); ++n)
    somPrintf("trace %d\n", n);
  if (lines < 0)
    somPrintf("%s\n", std::string(70000, 'x').c_str());
  if (std::strcmp(argv[2], "exit") == 0)
    std::exit(1);
  if (std::strcmp(argv[2], "message") == 0) {
    somFlushTrace();
    std::fputs("error: after the trace\n", stderr);
    return 1;
  }
  return 0;
}
