//===- tests/framework/FrameworkTestSupport.h - Sessions with real parts --===//
///
/// \file
/// A fixture with a session that loads the real colour-box module from the
/// build, a scratch directory for documents, and helpers to build drafts and
/// to read a document's stored bytes straight from its SQLite file.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Raised.h"

#include "framework/Draft.h"
#include "framework/Frame.h"
#include "framework/Session.h"
#include "kvl/KVLError.h"

#include "STvlPrt.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;


/// The colour-box part's instance data. The module is loaded by the session
/// (never linked), so its class-data record is found in the loaded module.
inline STovelPartData& TovelDataOf(KVLPart* part) {
  void* module = ::dlopen(KELVORA_TEST_PARTS_DIR "/STVLPRT.so", RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(module, nullptr) << "the session has not loaded STVLPRT";
  auto* classData = static_cast<somCClassDataStructure*>(::dlsym(module, "STovelPartCClassData"));
  ::dlclose(module); // the session keeps the module loaded
  return *static_cast<STovelPartData*>(
      somDataResolve(part->GetRealPart(), classData->instanceDataToken));
}

/// The frames the part lists, in its order.
inline std::vector<KVLFrame*> ListedFrames(KVLPart* part) {
  std::vector<KVLFrame*> frames;
  OrderedCollectionIterator it(TovelDataOf(part).fDisplayFrames);
  for (void* frame = it.First(); it.IsNotComplete(); frame = it.Next())
    frames.push_back(static_cast<KVLFrame*>(frame));
  return frames;
}

inline PartInfoRec& RecordOf(KVLFrame* frame) {
  auto* record = static_cast<PartInfoRec*>(frame->GetPartInfo());
  EXPECT_NE(record, nullptr) << "frame " << frame->GetID() << " carries no record";
  return *record;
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
    sqlite3_stmt* statement = Prepare(
        "SELECT v.data FROM value v JOIN property p ON p.su = v.su AND p.pos = v.prop_pos "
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

/// Runs `sql` on the SQLite file at `path`, creating it when missing.
inline void RunSQL(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "") << " in: " << sql;
  sqlite3_free(error);
  sqlite3_close(db);
}

class FrameworkTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kvframework-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory = pattern;
    path = (directory / "doc.kvd").string();
  }
  void TearDown() override {
    session.reset(); // closes what a failed test left open
    fs::remove_all(directory);
  }

  /// A frame of `part` with `shape`, given to the part; borrowed (the draft
  /// and the part hold it).
  static Frame* AddFrame(Draft& draft, KVLPart* part, const RECTL& shape) {
    Frame* frame = draft.CreateFrame(part, shape, false);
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
  fs::path directory;
  std::string path;
};
