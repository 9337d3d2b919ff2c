//===- runtime/Trace.cpp - The trace level and the trace stream -----------===//
//
// Invariants of tracing:
//  (1) Lines reach the trace stream in the order somPrintf was called.
//  (2) Only stderr that is not a terminal is written through the runtime's
//      own fully buffered copy of it (a stream on a duplicate descriptor);
//      every other stream is written directly, and flushed on a terminal.
//  (3) The copy is written out before the stream or the level changes,
//      before the runtime writes anything else to stderr, and at exit.
//
//===----------------------------------------------------------------------===//

#include "runtime/som.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

/// The buffer stdio gives the runtime's copy of stderr.
constexpr std::size_t kStderrBufferSize = 64 * 1024;

/// How lines reach the current stream, decided when it is first used.
enum class Delivery { Undecided, Flushed, Stdio, Buffered };

struct TraceState {
  std::FILE* stream = nullptr; ///< null: stderr
  Delivery delivery = Delivery::Undecided;
  /// Buffered delivery writes here: a fully buffered stream on a duplicate
  /// of stderr's descriptor (invariant 2).
  std::FILE* stderrCopy = nullptr;
  int levelOfBufferedLines = 0;
  bool flushAtExitRegistered = false;
};

TraceState& trace() {
  static TraceState state;
  return state;
}

std::FILE* currentStream() { return trace().stream ? trace().stream : stderr; }

/// The level SOM_TRACELEVEL gives: its whole text as an int, else 0 (and
/// a warning unless it is empty).
int readTraceLevelFromEnvironment() {
  const char* text = std::getenv("SOM_TRACELEVEL");
  if (!text || !*text)
    return 0;
  bool sign = *text == '-' || *text == '+';
  bool digits =
      text[sign] != '\0' && std::strspn(text + sign, "0123456789") == std::strlen(text + sign);
  errno = 0;
  long value = digits ? std::strtol(text, nullptr, 10) : 0;
  if (!digits || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
    std::fprintf(stderr, "%s: SOM_TRACELEVEL: not a whole number in the range of int; tracing "
                         "stays off\n", program_invocation_short_name);
    return 0;
  }
  return static_cast<int>(value);
}

void flushAtExit() { somFlushTrace(); }

/// A fully buffered stream on a duplicate of stderr's descriptor, or null
/// when none can be made (lines then go to stderr one by one).
std::FILE* openStderrCopy() {
  int descriptor = dup(STDERR_FILENO);
  std::FILE* copy = descriptor >= 0 ? fdopen(descriptor, "w") : nullptr;
  if (!copy) {
    if (descriptor >= 0)
      close(descriptor);
    return nullptr;
  }
  setvbuf(copy, nullptr, _IOFBF, kStderrBufferSize);
  return copy;
}

/// Decides how lines reach the current stream (invariant 2).
void decideDelivery(TraceState& state) {
  std::FILE* stream = currentStream();
  int descriptor = fileno(stream);
  if (descriptor >= 0 && isatty(descriptor)) {
    state.delivery = Delivery::Flushed;
  } else if (stream != stderr) {
    state.delivery = Delivery::Stdio;
  } else {
    if (!state.flushAtExitRegistered)
      state.flushAtExitRegistered = std::atexit(flushAtExit) == 0;
    state.stderrCopy = state.flushAtExitRegistered ? openStderrCopy() : nullptr;
    state.delivery = state.stderrCopy ? Delivery::Buffered : Delivery::Flushed;
  }
}

/// Writes out and closes the copy of stderr.
void closeStderrCopy(TraceState& state) {
  if (state.stderrCopy)
    std::fclose(state.stderrCopy);
  state.stderrCopy = nullptr;
}

} // namespace

extern "C" {
int SOM_TraceLevel = readTraceLevelFromEnvironment();
}

void somSetTraceLevel(int level) {
  somFlushTrace();
  SOM_TraceLevel = level;
}

int somPrintf(const char* format, ...) {
  TraceState& state = trace();
  if (state.delivery == Delivery::Undecided)
    decideDelivery(state);
  std::FILE* stream = state.delivery == Delivery::Buffered ? state.stderrCopy : currentStream();
  if (state.delivery == Delivery::Buffered && state.levelOfBufferedLines != SOM_TraceLevel) {
    std::fflush(stream); // invariant 3
    state.levelOfBufferedLines = SOM_TraceLevel;
  }
  std::va_list args;
  va_start(args, format);
  int written = std::vfprintf(stream, format, args);
  va_end(args);
  if (state.delivery == Delivery::Flushed && std::fflush(stream) != 0)
    written = -1;
  return written;
}

bool somFlushTrace() {
  TraceState& state = trace();
  bool written = !state.stderrCopy || std::fflush(state.stderrCopy) == 0;
  return std::fflush(currentStream()) == 0 && written;
}

std::FILE* somSetTraceStream(std::FILE* stream) {
  TraceState& state = trace();
  std::FILE* previous = currentStream();
  closeStderrCopy(state); // invariant 3
  std::fflush(previous);
  state.stream = stream;
  state.delivery = Delivery::Undecided;
  return previous;
}
