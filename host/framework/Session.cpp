//===- framework/Session.cpp - The framework's session --------------------===//
//
// Invariants:
//  [N1] fStrings[t - 1] is the string of token t and fTokens maps it back to
//       t: tokens are 1, 2, ... in the order of first Tokenize, so 0
//       (kKVLNullTypeToken) is never given. Strings never move (a deque), so
//       what GetString answers stays valid while the session lives.
//  [N2] The platform windows, the arbitrator and the window state are made in
//       that order by the constructor and live until the destructor, which
//       closes every draft first: a draft's Close needs all three.
//  [N3] fDrafts holds every draft made by NewDraft or OpenDraft and not yet
//       freed by CloseDraft, each once; a draft that failed to open never
//       enters it.
//  [N4] An entry of fRecentNames is empty (a null address and the null
//       token) or holds, in its address's slot, an address passed to
//       Tokenize and the token it answered for it. The address only finds
//       the entry: the string there may have changed since, so the token is
//       answered only when that string equals the token's own ([N1]).
//
//===----------------------------------------------------------------------===//

#include "framework/Session.h"

#include "framework/Arbitrator.h"
#include "framework/Draft.h"
#include "framework/Windows.h"
#include "kvl/KVLError.h"
#include "kvl/KVLPart.h"
#include "support/SelfCheck.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <set>
#include <string_view>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

/// Opening a document builds and drops large temporary tables (the rows
/// read, the units before they are placed); the allocator keeps their pages
/// where later blocks lie above them. Giving those pages back keeps the
/// process's resident size at what its documents hold. It walks only the
/// free blocks: under a millisecond after opening 100,000 frames.
void GiveBackFreePages() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

/// The slot of fRecentNames for a name at `address`: its Fibonacci hash.
std::size_t RecentNameSlot(const char* address, unsigned bits) {
  return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(address) *
                                   0x9E3779B97F4A7C15ull) >> (64 - bits));
}

} // namespace

Session::Session(const std::vector<std::string>& partsSearchPath)
    : fKinds(PartCatalog::Scan(partsSearchPath)),
      fPlatformWindows(std::make_unique<PlatformWindows>()), // [N2]
      fArbitrator(std::make_unique<Arbitrator>(&fEnvironment)),
      fWindows(std::make_unique<WindowState>(*this)) {}

Session::Session(const std::string& partsDirectory)
    : Session(std::vector<std::string>{partsDirectory}) {}

Session::~Session() {
  // [N2]: drafts close while the windows and the arbitrator are alive;
  // the members then go in reverse order of their making.
  while (!fDrafts.empty())
    CloseDraft(*fDrafts.back());
}

KVLTypeToken Session::Tokenize(const char* name) {
  if (!name)
    THROW(kKVLErrIllegalNullInput, "Tokenize: null name");
  RecentName& recent = fRecentNames[RecentNameSlot(name, kRecentNameBits)];
  if (recent.address == name &&
      std::strcmp(name, fStrings[recent.token - 1].c_str()) == 0) // [N4]
    return recent.token;
  KVLTypeToken token;
  if (auto found = fTokens.find(std::string_view(name)); found != fTokens.end()) {
    token = found->second;
  } else {
    fStrings.emplace_back(name); // [N1]
    token = static_cast<KVLTypeToken>(fStrings.size());
    fTokens.emplace(fStrings.back(), token);
  }
  recent = {name, token};
  CheckAfterChange(*this, fStrings.size());
  return token;
}

const char* Session::GetString(KVLTypeToken token) {
  if (token == kKVLNullTypeToken || token > fStrings.size())
    return nullptr;
  return fStrings[token - 1].c_str(); // [N1]
}

KVLArbitrator* Session::GetArbitrator() { return fArbitrator.get(); }

KVLPlatWindowState* Session::GetWindowState() { return fWindows.get(); }

HWND Session::CreatePlatformWindow(const RECTL& windRect) {
  // Widened: the rectangle's corners may be far apart; Create refuses what
  // is not a window side.
  return fPlatformWindows->Create(std::int64_t{windRect.xRight} - windRect.xLeft,
                                  std::int64_t{windRect.yTop} - windRect.yBottom);
}

void Session::AddActionToHistory(KVLPart* whichPart, const KVLActionData* actionData) {
  if (!whichPart || !actionData)
    THROW(kKVLErrIllegalNullInput, "AddActionToHistory: null part or action data");
  // The part names its draft; only one of this session's, and only a part
  // live in it, is taken at its word.
  auto open = std::find_if(fDrafts.begin(), fDrafts.end(), [&](const std::unique_ptr<Draft>& d) {
    return static_cast<KVLDraft*>(d.get()) == whichPart->GetDraft();
  });
  const bool live =
      open != fDrafts.end() && std::ranges::count((*open)->GetParts(), whichPart) == 1;
  if (!live)
    THROW(kKVLErrInvalidID, "AddActionToHistory: part " + std::to_string(whichPart->GetID()) +
                                " is not live in a document of this session");
  (*open)->GetUndoHistory().AddPartAction(whichPart, *actionData);
}

void Session::RegisterPartKind(PartKind kind) { fKinds.Add(std::move(kind)); }

const PartKind* Session::FindPartKind(const std::string& kind) const { return fKinds.Find(kind); }

DraftWindows& Session::GetDraftWindows() { return *fWindows; }

ModuleLoader& Session::ModulesIn(const std::string& directory) {
  std::unique_ptr<ModuleLoader>& loader = fModules[directory];
  if (!loader)
    loader = std::make_unique<ModuleLoader>(directory);
  return *loader;
}

Draft& Session::NewDraft() {
  fDrafts.push_back(std::make_unique<Draft>(*this)); // [N3]
  CheckAfterChange(*this, fStrings.size());
  return *fDrafts.back();
}

Draft& Session::OpenDraft(const std::string& path, StoredWindows windows) {
  auto draft = std::make_unique<Draft>(*this);
  try {
    draft->ReadDocument(path, windows == StoredWindows::kOpened);
  } catch (...) {
    draft->Close(); // gives back what was made before the failure
    throw;
  }
  fDrafts.push_back(std::move(draft)); // [N3]
  GiveBackFreePages();
  CheckAfterChange(*this, fStrings.size());
  return *fDrafts.back();
}

void Session::CloseDraft(Draft& draft) {
  auto owned = std::find_if(fDrafts.begin(), fDrafts.end(),
                            [&](const std::unique_ptr<Draft>& d) { return d.get() == &draft; });
  assert(owned != fDrafts.end() && "CloseDraft: the draft is not one of this session's");
  if (!draft.IsClosed())
    draft.Close();
  fDrafts.erase(owned);
  CheckAfterChange(*this, fStrings.size());
}

void Session::CheckInvariants() const {
  assert(fTokens.size() == fStrings.size() && "[N1] each string has one token");
  for (std::size_t at = 0; at < fStrings.size(); ++at) {
    [[maybe_unused]] const auto found = fTokens.find(fStrings[at]);
    assert(found != fTokens.end() && found->second == at + 1 &&
           "[N1] token t names fStrings[t - 1] and back");
  }
  assert(fPlatformWindows && fArbitrator && fWindows &&
         "[N2] the windows and the arbitrator live as long as the session");
  std::set<const Draft*> drafts;
  for ([[maybe_unused]] const std::unique_ptr<Draft>& draft : fDrafts)
    assert(draft && drafts.insert(draft.get()).second && "[N3] each open draft is held once");
  for (std::size_t slot = 0; slot < fRecentNames.size(); ++slot) {
    [[maybe_unused]] const RecentName& recent = fRecentNames[slot];
    assert((recent.address ? recent.token != kKVLNullTypeToken && recent.token <= fStrings.size() &&
                                 RecentNameSlot(recent.address, kRecentNameBits) == slot
                           : recent.token == kKVLNullTypeToken) &&
           "[N4] a recent name is empty or a token given, in its address's slot");
  }
}
