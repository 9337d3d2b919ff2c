//===- tests/e2e/KelvoraRun.cpp - The built program, run as a process -----===//

#include "KelvoraRun.h"

#include "Argv.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <pty.h>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {

namespace {

/// What the test's own environment may not pass on: the trace level and
/// where the program looks for parts.
const std::set<std::string> kIsolated = {"SOM_TRACELEVEL", "KELVORA_PARTS_PATH", "HOME"};

// A name set in options.env is left out of the inherited copy and appended at the end, so it does
// not appear twice: with PATH=/a inherited and PATH=/b in options.env, the program gets only
// PATH=/b.
std::vector<std::string> environmentFor(const RunOptions& options) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    if (!kIsolated.contains(name) && !options.env.contains(name))
      env.push_back(text);
  }
  // The user's own parts stay out of the tests unless a test puts some there.
  if (!options.env.contains("HOME"))
    env.push_back("HOME=/nonexistent-kelvora-e2e-home");
  for (const auto& [name, value] : options.env)
    env.push_back(name + "=" + value);
  return env;
}

/// The words of $KELVORA_E2E_WRAPPER, a program (by absolute path) and its
/// options that every run goes through: ./dev valgrind runs each program
/// under memcheck this way.
std::vector<std::string> wrapperWords() {
  std::vector<std::string> words;
  if (const char* wrapper = std::getenv("KELVORA_E2E_WRAPPER")) {
    std::istringstream in(wrapper);
    for (std::string word; in >> word;)
      words.push_back(word);
  }
  return words;
}

/// The program's argument and environment strings, kept while it starts.
struct Invocation {
  // The two pointer vectors point into the strings of argv and env, so those must not change once
  // the pointers are taken.
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::vector<char*> argvPointers;
  std::vector<char*> envPointers;

  // Wrapper words come first, so argv[0] is the file to execute and the program becomes an
  // argument of the wrapper. Neither posix_spawn nor execve searches PATH, so argv[0] has to be a
  // path.
  Invocation(const std::vector<std::string>& args, const RunOptions& options)
      : argv(options.wrapped ? wrapperWords() : std::vector<std::string>{}),
        env(environmentFor(options)) {
    argv.push_back(options.program.string());
    argv.insert(argv.end(), args.begin(), args.end());
    argvPointers = PointersTo(argv);
    envPointers = PointersTo(env);
  }
};

// Blocks until the process ends. A process killed by a signal has no exit code and gives -1, which
// no normal exit can yield.
int exitStatusOf(pid_t pid) {
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

} // namespace

// Output goes to files rather than pipes, so a program that prints a lot cannot block on a full
// pipe while this function waits for it. The scratch directory has to outlive the reads at the
// end.
Outcome RunKelvora(const std::vector<std::string>& args, const RunOptions& options) {
  const ScratchDirectory capture;
  const fs::path outPath = capture / "stdout", errPath = capture / "stderr";
  int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Actions run in the order added, so relative input and output paths are resolved before the
  // change of directory below.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.input.c_str(), O_RDONLY, 0);
  // With options.output set, standard output goes to that file, which must exist as there is no
  // O_CREAT, and outcome.out stays empty.
  if (options.output.empty())
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.output.c_str(), O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  if (!options.directory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());

  Invocation invocation(args, options);
  Outcome outcome;
  pid_t pid = 0;
  // If the spawn fails there is no process to wait for, and status keeps its initial value.
  if (posix_spawn(&pid, invocation.argv[0].c_str(), &actions, nullptr,
                  invocation.argvPointers.data(), invocation.envPointers.data()) == 0)
    outcome.status = exitStatusOf(pid);
  posix_spawn_file_actions_destroy(&actions);
  close(outFd);
  close(errFd);
  outcome.out = ReadFile(outPath);
  outcome.err = ReadFile(errPath);
  return outcome;
}

// The terminal is standard input, output and error at once, so both output streams arrive mixed in
// outcome.out and outcome.err is not filled. options.input and options.output are not used here.
// The invocation is built before the fork, leaving the child little to do but execve.
Outcome RunOnTerminal(const std::vector<std::string>& args, const RunOptions& options) {
  Invocation invocation(args, options);
  int terminal = -1;
  pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0)
      _exit(127);
    execve(invocation.argv[0].c_str(), invocation.argvPointers.data(),
           invocation.envPointers.data());
    // Reached only if execve fails. _exit skips the exit handlers and buffered output the child
    // inherited from the test process.
    _exit(127);
  }
  Outcome outcome;
  if (pid < 0)
    return outcome;
  // Read to the end before waiting: a program blocked on a full terminal buffer would never exit.
  char buffer[4096];
  // Reading fails (EIO) once the program has closed its side.
  for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;)
    outcome.out.append(buffer, static_cast<std::size_t>(n));
  close(terminal);
  outcome.status = exitStatusOf(pid);
  return outcome;
}

// The root must not hold these files yet, as copy_file and create_symlink both throw if their
// target exists.
fs::path CopyProgramInto(const fs::path& root) {
  fs::create_directories(root / "bin");
  fs::copy_file(KELVORA_EXE, root / "bin" / "kelvora");
  // The program finds the platform library relative to itself, in ../lib.
  fs::create_directories(root / "lib");
  fs::create_symlink(KELVORA_PLATFORM_LIBRARY,
                     root / "lib" / fs::path(KELVORA_PLATFORM_LIBRARY).filename());
  return root / "bin" / "kelvora";
}

RunOptions In(const fs::path& directory) {
  RunOptions options;
  options.directory = directory;
  return options;
}

RunOptions WithEnvironment(std::map<std::string, std::string> env) {
  RunOptions options;
  options.env = std::move(env);
  return options;
}

// Turns the wrapper off, so a helper tool runs directly even when the program under test goes
// through one.
RunOptions Tool(const fs::path& program, RunOptions base) {
  base.program = program;
  base.wrapped = false;
  return base;
}

fs::path E2ETest::Script(const std::string& name, const std::vector<std::string>& lines) const {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  fs::path path = dir / name;
  WriteFile(path, text);
  return path;
}

// An unfinished last line counts too: "a\nb" gives 2, "a\n" gives 1 and empty text 0.
int LineCount(const std::string& text) {
  int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return lines + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(prefix))
      lines.push_back(line);
  return lines;
}

// The whole line has to match, up to the single space after the method name, so other output on
// standard error is passed over. Order and repeats are kept, which lets tests compare exact call
// sequences.
std::vector<std::string> TracedMethods(const std::string& err) {
  static const std::regex kTraceLine(R"re("STvlPrt\.cpp": \d+:\tIn STovelPart:(\w+) )re");
  std::vector<std::string> methods;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, match, kTraceLine))
      methods.push_back(match[1]);
  }
  return methods;
}

} // namespace e2e
