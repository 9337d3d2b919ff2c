//===- runtime/Trace.cpp - The trace level and the trace stream -----------===//
//
// Invariants of tracing:
//  (1) Lines reach the trace stream in the order somPrintf was called.
//  (2) Only stderr that is not a terminal has lines in the runtime's buffer;
//      every other stream is written at once (and flushed on a terminal).
//  (3) The buffer is written out before the stream or the level changes,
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

/// Trace lines held for stderr; a line longer than this is written directly.
constexpr std::size_t kStderrBufferSize = 64 * 1024;

/// How lines reach the current stream, decided when it is first used.
enum class Delivery { Undecided, Flushed, Stdio, Buffered };

struct TraceState {
  std::FILE* stream = nullptr; ///< null: stderr
  Delivery delivery = Delivery::Undecided;
  int levelOfBufferedLines = 0;
  bool flushAtExitRegistered = false;
  std::size_t used = 0;
  char buffer[kStderrBufferSize];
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
  bool digits = text[sign] != '\0' && std::strspn(text + sign, "0123456789") == std::strlen(text + sign);
  errno = 0;
  long value = digits ? std::strtol(text, nullptr, 10) : 0;
  if (!digits || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
    std::fprintf(stderr, "SOM_TRACELEVEL: not a whole number in the range of int; tracing stays off\n");
    return 0;
  }
  return static_cast<int>(value);
}

Delivery deliveryFor(std::FILE* stream) {
  int descriptor = fileno(stream);
  if (descriptor >= 0 && isatty(descriptor))
    return Delivery::Flushed;
  return stream == stderr ? Delivery::Buffered : Delivery::Stdio;
}

/// Writes out the stderr buffer (invariant 3); answers false on an output error.
bool writeBuffer(TraceState& state) {
  if (state.used == 0)
    return true;
  bool written = std::fwrite(state.buffer, 1, state.used, stderr) == state.used;
  state.used = 0;
  return std::fflush(stderr) == 0 && written;
}

void flushAtExit() { somFlushTrace(); }

/// Appends one formatted line to the stderr buffer, writing out what it
/// holds first when the line does not fit, or the line itself when no buffer
/// could hold it.
int bufferLine(TraceState& state, const char* format, std::va_list args) {
  if (!state.flushAtExitRegistered)
    state.flushAtExitRegistered = std::atexit(flushAtExit) == 0;
  if (state.used > 0 && state.levelOfBufferedLines != SOM_TraceLevel)
    writeBuffer(state); // invariant 3
  state.levelOfBufferedLines = SOM_TraceLevel;
  std::va_list again;
  va_copy(again, args);
  std::size_t room = kStderrBufferSize - state.used;
  int length = std::vsnprintf(state.buffer + state.used, room, format, args);
  std::size_t size = length < 0 ? 0 : static_cast<std::size_t>(length);
  if (size < room) {
    state.used += size;
  } else {
    writeBuffer(state);
    if (size < kStderrBufferSize) {
      std::vsnprintf(state.buffer, kStderrBufferSize, format, again);
      state.used = size;
    } else {
      length = std::vfprintf(stderr, format, again);
    }
  }
  va_end(again);
  if (!state.flushAtExitRegistered)
    writeBuffer(state); // without the exit hook nothing may stay behind
  return length;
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
  std::FILE* stream = currentStream();
  if (state.delivery == Delivery::Undecided)
    state.delivery = deliveryFor(stream);
  std::va_list args;
  va_start(args, format);
  int written;
  if (state.delivery == Delivery::Buffered) {
    written = bufferLine(state, format, args);
  } else {
    written = std::vfprintf(stream, format, args);
    if (state.delivery == Delivery::Flushed && std::fflush(stream) != 0)
      written = -1;
  }
  va_end(args);
  return written;
}

bool somFlushTrace() {
  TraceState& state = trace();
  bool written = writeBuffer(state);
  return std::fflush(currentStream()) == 0 && written;
}

std::FILE* somSetTraceStream(std::FILE* stream) {
  std::FILE* previous = currentStream();
  somFlushTrace();
  trace().stream = stream;
  trace().delivery = Delivery::Undecided;
  return previous;
}
