//===- tests/framework/FrameworkTestSupport.h - Sessions with real parts --===//
///
/// \file
/// A fixture with a session that loads the real colour-box module from the
/// build, a scratch directory for documents, and helpers to build drafts and
/// to read a document's stored bytes straight from its SQLite file.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "PartState.h"
#include "Raised.h"
#include "ScratchDirectory.h"
#include "SqliteFile.h"

#include "framework/Draft.h"
#include "framework/Frame.h"
#include "framework/Session.h"
#include "kvl/KVLError.h"

#include "STvlPrt.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

/// What the live colour-box part `part` keeps; fails the test for a part of
/// any other kind.
inline TovelState TovelStateOf(KVLPart* part) {
  std::optional<PartState> state = PartStateOf(part);
  EXPECT_TRUE(state && state->tovel) << "not a live colour-box part";
  return state && state->tovel ? *state->tovel : TovelState{};
}

/// The frames the part lists, in its order.
inline std::vector<KVLFrame*> ListedFrames(KVLPart* part) {
  return TovelStateOf(part).displayFrames;
}

/// The colour-box part's instance data, for the tests that set it up as a
/// running part would leave it; reads go through PartStateOf. The module
/// is loaded by the session (never linked), so its class-data record is
/// found in the loaded module.
inline STovelPartData& WritableTovelDataOf(KVLPart* part) {
  void* module = ::dlopen(KELVORA_TEST_PARTS_DIR "/STVLPRT.so", RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(module, nullptr) << "the session has not loaded STVLPRT";
  auto* classData = static_cast<somCClassDataStructure*>(::dlsym(module, "STovelPartCClassData"));
  ::dlclose(module); // the session keeps the module loaded
  return *static_cast<STovelPartData*>(
      somDataResolve(part->GetRealPart(), classData->instanceDataToken));
}

/// Gives `frame` the record `state`, as the part would keep it; reads go
/// through FrameStateOf.
inline void SetFrameState(KVLFrame* frame, const FrameState& state) {
  auto* record = static_cast<PartInfoRec*>(frame->GetPartInfo());
  ASSERT_NE(record, nullptr) << "frame " << frame->GetID() << " carries no record";
  record->bgColor = {static_cast<std::uint8_t>(state.colour),
                     static_cast<std::uint8_t>(state.colour >> 8),
                     static_cast<std::uint8_t>(state.colour >> 16)}; // blue, green, red
  record->fIsActive = state.active ? kKVLTrue : kKVLFalse;
  record->fNeedsActivating = state.needsActivating ? kKVLTrue : kKVLFalse;
}

/// Live objects of the colour-box class; 0 when the class is not built.
inline std::size_t LiveTovelParts() {
  SOMClass* tovel = somFindClass("STovelPart");
  return tovel ? somGetLiveObjectCount(tovel) : 0;
}

/// A document file opened read-only with SQLite itself.
class StoredDocument {
public:
  explicit StoredDocument(const std::string& path) {
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &fDB, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  }
  ~StoredDocument() { sqlite3_close(fDB); }
  StoredDocument(const StoredDocument&) = delete;
  StoredDocument& operator=(const StoredDocument&) = delete;

  /// The bytes of the value, or nothing when the unit has no such value.
  std::optional<std::string> Value(KVLID unit, const char* property, const char* type) {
    sqlite3_stmt* statement =
        Prepare("SELECT v.data FROM value v JOIN property p ON p.su = v.su AND p.pos = v.prop_pos "
                "WHERE v.su = ?1 AND p.name = ?2 AND v.type = ?3");
    sqlite3_bind_int64(statement, 1, unit);
    sqlite3_bind_text(statement, 2, property, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 3, type, -1, SQLITE_TRANSIENT);
    std::optional<std::string> bytes;
    if (sqlite3_step(statement) == SQLITE_ROW)
      bytes.emplace(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                    static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
    sqlite3_finalize(statement);
    return bytes;
  }

  /// The unit that reference `ref` of `unit` names; 0 for none.
  KVLID Target(KVLID unit, KVLStorageUnitRef ref) {
    sqlite3_stmt* statement = Prepare("SELECT target FROM su_ref WHERE su = ?1 AND ref = ?2");
    sqlite3_bind_int64(statement, 1, unit);
    sqlite3_bind_int64(statement, 2, ref);
    KVLID target = kKVLNULLID;
    if (sqlite3_step(statement) == SQLITE_ROW)
      target = static_cast<KVLID>(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    return target;
  }

private:
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(fDB, sql, -1, &statement, nullptr), SQLITE_OK) << sql;
    return statement;
  }

  sqlite3* fDB = nullptr;
};

/// The 4-byte reference numbers that a list value holds, in order.
inline std::vector<KVLStorageUnitRef> RefsIn(const std::string& bytes) {
  std::vector<KVLStorageUnitRef> refs(bytes.size() / sizeof(KVLStorageUnitRef));
  std::memcpy(refs.data(), bytes.data(), refs.size() * sizeof(KVLStorageUnitRef));
  return refs;
}

class FrameworkTest : public ::testing::Test {
protected:
  void TearDown() override {
    if (session)
      session->CheckInvariants(); // whatever the test did to its tokens and drafts
    session.reset();             // closes what a failed test left open
  }

  /// A frame of `part` with `shape`, given to the part; borrowed (the draft
  /// and the part hold it).
  static Frame* AddFrame(Draft& draft, KVLPart* part, const RECTL& shape) {
    Frame* frame = draft.CreateFrame(part, shape, FrameRole::kNotRoot);
    draft.AddDisplayFrame(frame);
    frame->Release();
    return frame;
  }

  /// A new draft whose root part lists `shapes.size()` frames.
  Draft& DraftWithFrames(const std::vector<RECTL>& shapes) {
    Draft& draft = session->NewDraft();
    KVLPart* part = draft.CreatePart(kTovelKind);
    draft.SetRootPart(part);
    for (const RECTL& shape : shapes)
      AddFrame(draft, part, shape);
    return draft;
  }

  /// Closes and frees `draft`, expecting every reference back and every
  /// part object freed but the `partsOfOpenDrafts` of drafts still open.
  void CloseCleanly(Draft& draft, std::size_t partsOfOpenDrafts = 0) {
    const std::vector<KVLPart*> parts = draft.GetParts();
    EXPECT_EQ(draft.Close(), std::vector<KVLID>{}) << "units still referenced";
    for (KVLPart* part : parts)
      EXPECT_EQ(part->GetRealPart(), nullptr) << "part " << part->GetID() << " is not freed";
    EXPECT_EQ(LiveTovelParts(), partsOfOpenDrafts);
    session->CloseDraft(draft);
  }

  /// A fresh session, as a new run of the host has.
  void Restart() { session = std::make_unique<Session>(KELVORA_TEST_PARTS_DIR); }

  std::unique_ptr<Session> session = std::make_unique<Session>(KELVORA_TEST_PARTS_DIR);
  ScratchDirectory scratch;
  const fs::path& directory = scratch.Path();
  const std::string path = (directory / "doc.kvd").string();
};
