//===- kelvora/Recovery.cpp - Unsaved changes kept beside the document ----===//
//
// Invariants:
//  [R1] A RecoveryCopy's Written() is "" or RecoveryCopyPath(WrittenFor()),
//      and WrittenFor() is "" exactly when Written() is.
//  [R2] A RecoveryCopy removes no file but the one it wrote itself
//      (Written()); a copy found when the document opens is deleted only on
//      the answer kDiscard, and one that does not open is moved aside, never
//      deleted.
//
//===----------------------------------------------------------------------===//

#include "Recovery.h"

#include "Errors.h"

#include <cassert>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

/// Where a recovery copy that does not open is kept for the person to look at.
std::string damagedPathOf(const std::string& copy) { return copy + ".damaged"; }

/// [R2] Moves a copy that does not open out of the way, keeping it.
void setAside(const std::string& copy, const std::exception& failure, std::ostream& warnings) {
  std::string aside = damagedPathOf(copy);
  std::error_code error;
  if (fs::exists(fs::symlink_status(aside, error)))
    throw HostError(copy + ": the recovery copy does not open, and " + aside +
                    " is in the way of setting it aside (move one of them)");
  fs::rename(copy, aside, error);
  if (error)
    throw HostError(copy + ": cannot set the recovery copy aside: " + error.message());
  warnings << "kelvora: " << DescribeError(failure) << "; the recovery copy is kept as " << aside
           << '\n';
}

void removeFile(const std::string& path) {
  std::error_code error;
  fs::remove(path, error);
  if (error)
    throw HostError(path + ": cannot delete the recovery copy: " + error.message());
}

} // namespace

std::string RecoveryCopyPath(const std::string& document) {
  fs::path path = document;
  return (path.parent_path() / ("." + path.filename().string() + ".recovery")).string();
}

bool HasRecoveryCopy(const std::string& document) {
  std::error_code error;
  fs::file_time_type copied = fs::last_write_time(RecoveryCopyPath(document), error);
  if (error)
    return false;
  fs::file_time_type saved = fs::last_write_time(document, error);
  return error || copied >= saved;
}

std::string OpenRecovering(Host& host, const std::string& document, RecoveryChoice choice,
                           const Log& log, std::ostream& warnings) {
  assert(choice != RecoveryChoice::kAsk && "OpenRecovering: the person is asked before");
  if (!HasRecoveryCopy(document)) {
    host.OpenDocument(document);
    return document;
  }
  std::string copy = RecoveryCopyPath(document);
  if (choice == RecoveryChoice::kDiscard) {
    removeFile(copy);
    log.Line("discarded the unsaved changes kept in " + copy);
    host.OpenDocument(document);
    return document;
  }
  try {
    host.OpenCopyAs(copy, document);
  } catch (const HostError& failure) {
    setAside(copy, failure, warnings);
    host.OpenDocument(document);
    return document;
  }
  log.Line("recovered the unsaved changes of " + document + " from " + copy);
  return copy;
}

void RecoveryCopy::Follow(std::ostream& warnings) {
  try {
    if (!fHost.IsOpen(fDocument) || !fHost.HasUnsavedChanges(*fDocument)) {
      Discard();
      return;
    }
    const std::string document = fHost.DocumentPath(*fDocument);
    if (fWrittenFor != document)
      Discard();
    std::string copy = RecoveryCopyPath(document);
    fHost.SaveCopy(*fDocument, copy);
    fWritten = copy;
    fWrittenFor = document;
  } catch (const std::exception& failure) {
    warnings << "kelvora: no recovery copy: " << DescribeError(failure) << '\n';
  }
#ifdef KELVORA_CHECK_INVARIANTS
  CheckInvariants(*this);
#endif
}

void RecoveryCopy::Discard() {
  if (fWritten.empty())
    return;
  removeFile(fWritten); // [R2]
  fWritten.clear();
  fWrittenFor.clear();
}

void CheckInvariants(const RecoveryCopy& copy) {
  assert((copy.Written().empty() || copy.Written() == RecoveryCopyPath(copy.WrittenFor())) &&
         "[R1] the copy lies beside the document it was written for");
  assert(copy.Written().empty() == copy.WrittenFor().empty() &&
         "[R1] a copy and its document are known together");
  (void)copy;
}
