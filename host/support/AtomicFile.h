//===- support/AtomicFile.h - Replace a file whole or not at all ----------===//
///
/// \file
/// The one way this program writes a file that someone may be reading: the
/// new content goes into a fresh temporary file beside the target, which is
/// synced and then renamed over the target, and the directory is synced, so
/// the path holds the old file or the new one, never a mix, even across a
/// crash.
///
/// A symbolic link at the path is followed: its target is what gets
/// replaced, and the link stays. Writers of one directory take turns: each
/// holds an advisory lock on the directory from construction to destruction,
/// so a caller can compare what is there with what it expects and replace
/// it without another writer of this program coming in between. Under that
/// lock, temporary files that killed writers of the same target left behind
/// are removed before the new one is made: at most one is ever left, and
/// only until the next write of that file.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

/// Why a step of an atomic write failed, e.g. "cannot create a temporary
/// file beside it: Permission denied"; the caller adds the path.
class AtomicFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class AtomicFile {
public:
  /// Prepares to replace `path`: follows symbolic links to the file to
  /// replace, locks its directory, removes stale temporary files of that
  /// file, and creates an empty temporary file (mode 0666 narrowed by the
  /// umask). Raises AtomicFileError when the directory cannot be opened or
  /// the temporary file made, or the links loop, and when another program
  /// holds a lock on the directory for longer than two seconds ("another
  /// program holds a lock on its directory DIR"): a writer never hangs.
  explicit AtomicFile(const std::string& path);
  /// Removes the temporary file unless Commit ran, and releases the lock.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  /// The file that Commit replaces: `path`, or the end of its links.
  const std::string& Target() const { return fTarget; }
  /// The temporary file to write the new content into, by name.
  const std::string& TemporaryName() const { return fTemporary; }

  /// Writes `bytes` into the temporary file, after what is there. Raises
  /// AtomicFileError when they cannot all be written.
  void Write(std::string_view bytes);
  /// Gives the temporary file `permissions`. Raises AtomicFileError.
  void SetPermissions(std::filesystem::perms permissions);
  /// Syncs the temporary file, renames it over the target and syncs the
  /// directory. Raises AtomicFileError when the sync or the rename fails;
  /// the target is then as it was. A failing directory sync after the
  /// rename is not reported: the new file is in place.
  void Commit();

  /// Whether `a` and `b` lead to one file to replace, however spelled
  /// ("d.kvd", "./d.kvd", a link to it, another hard link): links followed,
  /// the same device and inode when both exist, else the same canonical
  /// path. A link loop is no file: false.
  static bool IsSameTarget(const std::string& a, const std::string& b);

  /// Whether `name` (a file name, no directory) is the name of a temporary
  /// file an atomic write of `target` (a file name too) makes.
  static bool IsTemporaryNameOf(const std::string& name, const std::string& target);
  /// Whether `name` (a file name) is the name of a temporary file of an
  /// atomic write of any target: ".TARGET.XXXXXXXX.tmp".
  static bool IsTemporaryName(const std::string& name);

private:
  void RemoveStaleTemporaryFiles() const;
  void CreateTemporaryFile();

  std::string fTarget;
  std::string fDirectory;
  int fDirectoryFD = -1; ///< open, and locked, for the object's lifetime
  std::string fTemporary;
  bool fCommitted = false;
};
