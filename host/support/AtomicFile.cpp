//===- support/AtomicFile.cpp - Replace a file whole or not at all --------===//
//
// Invariants, cited as [A1]..[A3]:
//
// A1. From construction to destruction the object holds an exclusive flock
//     on its target's directory; every temporary file of an atomic write
//     exists only while its writer holds that lock.
// A2. So a temporary file found while holding the lock is a killed writer's:
//     it is removed before a new one is made.
// A3. The temporary file is the only file written; the target changes only
//     by the rename in Commit.
//
//===----------------------------------------------------------------------===//

#include "support/AtomicFile.h"

#include "support/Limits.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSuffixDigits = 8;
constexpr std::string_view kTemporaryEnd = ".tmp";
/// How long a writer waits for the directory's lock: a writer of this
/// program holds it for one save; a lock held longer is another program's,
/// and waiting for it would hang.
constexpr std::chrono::milliseconds kLockWait{2000};
constexpr std::chrono::milliseconds kLockRetry{20};

[[noreturn]] void Fail(const std::string& what) {
  throw AtomicFileError(what + ": " + std::strerror(errno));
}

/// `path` with symbolic links followed to the file they end at (which need
/// not exist yet). A relative link is read from its own directory.
std::string FollowLinks(const std::string& path) {
  fs::path current = path;
  for (int hop = 0; hop < kMaxSymbolicLinks; ++hop) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(current, error)))
      return current.string();
    const fs::path link = fs::read_symlink(current, error);
    if (error)
      throw AtomicFileError("cannot read the symbolic link: " + error.message());
    current = link.is_absolute() ? link : current.parent_path() / link;
  }
  errno = ELOOP;
  Fail("cannot follow the symbolic links");
}

std::string DirectoryOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

std::string PrefixOf(const std::string& target) { return "." + target + "."; }

/// Takes the exclusive lock on the open directory `fd`, waiting at most
/// kLockWait; false, with errno set, when it was not had.
bool LockWithin(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR)
      continue;
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(kLockRetry);
  }
  return true;
}

} // namespace

AtomicFile::AtomicFile(const std::string& path)
    : fTarget(FollowLinks(path)), fDirectory(DirectoryOf(fTarget)) {
  fDirectoryFD = ::open(fDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fDirectoryFD < 0)
    Fail("cannot open its directory");
  if (!LockWithin(fDirectoryFD)) { // [A1]
    const int error = errno;
    ::close(fDirectoryFD);
    if (error == EWOULDBLOCK)
      throw AtomicFileError("another program holds a lock on its directory " + fDirectory +
                            " (flock); gave up after " +
                            std::to_string(kLockWait.count() / 1000) + " seconds");
    errno = error;
    Fail("cannot lock its directory");
  }
  try {
    RemoveStaleTemporaryFiles(); // [A2]
    CreateTemporaryFile();
  } catch (...) {
    ::close(fDirectoryFD); // no destructor runs for a constructor that raises
    throw;
  }
}

AtomicFile::~AtomicFile() {
  if (!fCommitted && !fTemporary.empty())
    ::unlink(fTemporary.c_str());
  ::close(fDirectoryFD); // releases the lock [A1]
}

bool AtomicFile::IsSameTarget(const std::string& a, const std::string& b) {
  std::string targetA, targetB;
  try {
    targetA = FollowLinks(a);
    targetB = FollowLinks(b);
  } catch (const AtomicFileError&) {
    return false;
  }
  struct stat statA, statB;
  const bool hasA = ::stat(targetA.c_str(), &statA) == 0, hasB = ::stat(targetB.c_str(), &statB) == 0;
  if (hasA || hasB)
    return hasA && hasB && statA.st_dev == statB.st_dev && statA.st_ino == statB.st_ino;
  std::error_code error;
  return fs::weakly_canonical(targetA, error) == fs::weakly_canonical(targetB, error);
}

bool AtomicFile::IsTemporaryNameOf(const std::string& name, const std::string& target) {
  const std::string prefix = PrefixOf(target);
  if (name.size() != prefix.size() + kSuffixDigits + kTemporaryEnd.size() ||
      !name.starts_with(prefix) || !name.ends_with(kTemporaryEnd))
    return false;
  const std::string_view digits = std::string_view(name).substr(prefix.size(), kSuffixDigits);
  return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool AtomicFile::IsTemporaryName(const std::string& name) {
  const std::size_t fixed = 2 + kSuffixDigits + kTemporaryEnd.size(); // the two dots and the suffix
  return name.size() > fixed && name.front() == '.' &&
         IsTemporaryNameOf(name, name.substr(1, name.size() - fixed));
}

void AtomicFile::RemoveStaleTemporaryFiles() const {
  const std::string target = fs::path(fTarget).filename().string();
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(fDirectory, error))
    if (IsTemporaryNameOf(entry.path().filename().string(), target) && entry.is_regular_file(error))
      ::unlink(entry.path().c_str());
}

void AtomicFile::CreateTemporaryFile() {
  const std::string prefix =
      (fs::path(fDirectory) / PrefixOf(fs::path(fTarget).filename().string())).string();
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[kSuffixDigits + 1];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    const std::string name = prefix + suffix + std::string(kTemporaryEnd);
    // O_EXCL: never take over a file that is there already.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fTemporary = name;
      if (::close(fd) != 0)
        Fail("cannot create a temporary file beside it");
      return;
    }
    if (errno != EEXIST)
      break;
  }
  Fail("cannot create a temporary file beside it");
}

void AtomicFile::Write(std::string_view bytes) {
  const int fd = ::open(fTemporary.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0)
    Fail("cannot write the temporary file");
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0) {
      const int error = written < 0 ? errno : ENOSPC;
      ::close(fd);
      errno = error;
      Fail("cannot write the temporary file");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd) != 0)
    Fail("cannot write the temporary file");
}

void AtomicFile::SetPermissions(fs::perms permissions) {
  std::error_code error;
  fs::permissions(fTemporary, permissions, error);
  if (error)
    throw AtomicFileError("cannot set the permissions of the temporary file: " + error.message());
}

void AtomicFile::Commit() {
  const int fd = ::open(fTemporary.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    Fail("cannot sync the temporary file");
  const bool synced = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  if (!synced)
    Fail("cannot sync the temporary file");
  if (::rename(fTemporary.c_str(), fTarget.c_str()) != 0) // [A3]
    Fail("cannot replace the file");
  fCommitted = true;
  ::fsync(fDirectoryFD); // makes the rename itself durable
}
