//===- framework/Session.h - The framework's session ----------------------===//
///
/// \file
/// The concrete session: type tokens, the part kinds found along its parts
/// search path, the part modules it loads, the focus arbitrator, the
/// windows, and the drafts open in it. One session runs on one thread.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "framework/PartCatalog.h"
#include "framework/SessionServices.h"
#include "kvl/KVLUndo.h"
#include "runtime/ModuleLoader.h"

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Arbitrator;
class Draft;
class PlatformWindows;
class WindowState;

class Session : public SessionServices, private KVLUndo {
public:
  /// A session knowing the part kinds whose manifests are in the directories
  /// of `partsSearchPath` (see PartCatalog::Scan, whose PartManifestError it
  /// raises); it knows no other kind unless registered.
  explicit Session(const std::vector<std::string>& partsSearchPath);
  /// A session whose search path is the one directory `partsDirectory`.
  explicit Session(const std::string& partsDirectory);
  /// Closes every draft still open.
  ~Session() override;

  KVLTypeToken Tokenize(const char* name) override;
  const char* GetString(KVLTypeToken token) override;
  KVLArbitrator* GetArbitrator() override;
  KVLPlatWindowState* GetWindowState() override;
  HWND CreatePlatformWindow(const RECTL& windRect) override;
  /// The session itself: a part's action goes to the undo history of the
  /// draft it is in (Draft::GetUndoHistory).
  KVLUndo* GetUndo() override { return this; }

  Arbitrator& GetFocusArbitrator() override { return *fArbitrator; }
  WindowState& GetWindows() { return *fWindows; }
  DraftWindows& GetDraftWindows() override;
  PlatformWindows& GetPlatformWindows() override { return *fPlatformWindows; }
  ModuleLoader& ModulesIn(const std::string& directory) override;
  Environment* GetEnvironment() override { return &fEnvironment; }

  /// Makes `kind.kind` a kind whose parts are objects of `kind.className`
  /// from module `kind.moduleName` in `kind.directory`. Only registered
  /// kinds are ever loaded: a kind read from a document chooses among these,
  /// it never names a module. Raises PartManifestError when the kind is
  /// known already, or its module is known from another directory.
  void RegisterPartKind(PartKind kind);
  const PartKind* FindPartKind(const std::string& kind) const override;
  /// Every kind the session knows.
  const PartCatalog& GetPartKinds() const { return fKinds; }

  /// A new, empty draft, owned by the session until CloseDraft.
  Draft& NewDraft();
  /// A draft holding the document at `path`, with its root part, frames and
  /// windows read back. Raises KVLException (kKVLErrDocument, one line naming
  /// the file) when the file is not a readable document of this format, and
  /// the part's or module's error when its part cannot be made.
  /// How OpenDraft leaves the document's windows.
  enum class StoredWindows { kOpened, kLeftClosed };
  /// With kLeftClosed the stored windows are not opened (nothing is shown,
  /// no window's state changes): a draft read only to copy from.
  Draft& OpenDraft(const std::string& path, StoredWindows windows = StoredWindows::kOpened);
  /// Closes `draft` (see Draft::Close) and frees it.
  void CloseDraft(Draft& draft);

  /// Asserts the session's invariants ([N1]..[N4] in Session.cpp): every
  /// string has its one token and back, the windows and the arbitrator are
  /// there, each open draft is held once, each recent name is empty or a
  /// token given. Walks every token: for tests, and after each change only
  /// while the session holds few (SelfCheck.h).
  void CheckInvariants() const;

private:
  void AddActionToHistory(KVLPart* whichPart, const KVLActionData* actionData) override;

  std::map<std::string, KVLTypeToken, std::less<>> fTokens;
  std::deque<std::string> fStrings; // token - 1 -> string; a deque never moves them
  /// A name tokenized lately, by the address it was given at: parts tokenize
  /// the same constant strings on every Draw ([N4]).
  struct RecentName {
    const char* address = nullptr;
    KVLTypeToken token = kKVLNullTypeToken;
  };
  static constexpr std::size_t kRecentNameBits = 4;
  std::array<RecentName, std::size_t{1} << kRecentNameBits> fRecentNames{};
  PartCatalog fKinds;
  std::map<std::string, std::unique_ptr<ModuleLoader>> fModules; // by directory
  Environment fEnvironment{};
  std::unique_ptr<PlatformWindows> fPlatformWindows;
  std::unique_ptr<Arbitrator> fArbitrator;
  std::unique_ptr<WindowState> fWindows;
  std::vector<std::unique_ptr<Draft>> fDrafts;
};
