//===- tests/somprt/Recorders.h - What the part did, in order -------------===//
///
/// \file
/// The shared, ordered CallLog every fake writes into, a storage unit that
/// logs the calls made on it, the trace output captured in memory, and the
/// calls that reached a base implementation.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "STvlPrt.h"
#include "part/BaseClassHost.h"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// `text`, or "null" for none.
std::string TextOrNull(const char* text);

//===-- The shared call log ----------------------------------------------===//

class CallLog {
public:
  void Add(std::string entry) { fEntries.push_back(std::move(entry)); }
  const std::vector<std::string>& Entries() const { return fEntries; }
  void Clear() { fEntries.clear(); }
  /// The entries that start with `prefix`, in order.
  std::vector<std::string> StartingWith(std::string_view prefix) const;
  /// The position of the first entry equal to `entry`, or -1.
  int IndexOf(std::string_view entry) const;

private:
  std::vector<std::string> fEntries;
};

//===-- Storage ----------------------------------------------------------===//

/// A real unit seen through a decorator that logs every call as
/// "<name>.<Method> <argument>", except the plain queries (GetSession,
/// GetDraft, GetID, GetRefCount, GetOffset, GetSize, IsValidStorageUnitRef).
/// A 4-byte SetValue shows the number written ("SetValue 4 =7"); Focus shows
/// all five arguments in order; CloneTo and CloneInto show the key, the
/// destination unit (CloneInto) and "scope unit<ID>" (or "scope null").
/// Units handed to it as targets or destinations are unwrapped first, since
/// the store only accepts its own units.
class RecordingUnit final : public KVLStorageUnit {
public:
  RecordingUnit(CallLog& log, std::string name, KVLStorageUnit* inner);

  /// The real unit behind `unit`, which may or may not be a RecordingUnit.
  static KVLStorageUnit* Unwrap(KVLStorageUnit* unit);

  KVLSession* GetSession() override { return fInner->GetSession(); }
  KVLDraft* GetDraft() override { return fInner->GetDraft(); }
  KVLID GetID() override { return fInner->GetID(); }
  void IncrementRefCount() override;
  void Release() override;
  KVLULong GetRefCount() override;
  KVLStorageUnit* Focus(KVLPropertyName property, KVLPositionCode propertyPosition,
                        KVLValueType valueType, KVLValueIndex valueIndex,
                        KVLPositionCode valuePosition) override;
  KVLStorageUnit* AddProperty(KVLPropertyName property) override;
  KVLStorageUnit* AddValue(KVLValueType valueType) override;
  KVLStorageUnit* Remove() override;
  void SetOffset(KVLULong offset) override;
  KVLULong GetOffset() override;
  KVLULong GetValue(KVLULong length, void* buffer) override;
  void SetValue(KVLULong length, const void* buffer) override;
  KVLULong GetSize() override;
  KVLStorageUnitRef GetStrongStorageUnitRef(KVLStorageUnit* target) override;
  KVLStorageUnitRef GetWeakStorageUnitRef(KVLStorageUnit* target) override;
  KVLBoolean IsValidStorageUnitRef(KVLStorageUnitRef ref) override;
  KVLID GetIDFromStorageUnitRef(KVLStorageUnitRef ref) override;
  void RemoveStorageUnitRef(KVLStorageUnitRef ref) override;
  KVLStorageUnit* CloneTo(KVLDraftKey key, KVLDraft* destination, KVLStorageUnit* scope) override;
  void CloneInto(KVLDraftKey key, KVLStorageUnit* destination, KVLStorageUnit* scope) override;

  /// The error code a call named `raiseOn` raises, once it is logged and
  /// before it reaches the real unit.
  static constexpr KVLError kRaisedByTest = 4242;
  std::string raiseOn;

private:
  void Log(std::string_view method, const std::string& argument = {});

  CallLog& fLog;
  std::string fName;
  KVLStorageUnit* fInner;
};

//===-- Trace output and base calls --------------------------------------===//

struct TraceLine {
  int line;
  std::string method; ///< empty for a line not in the trace format
};

/// Sends the runtime's trace output to memory at `level` while it lives.
class TraceCapture {
public:
  explicit TraceCapture(int level = 1);
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  /// Everything printed so far, byte for byte.
  std::string Text();
  std::vector<TraceLine> Lines();
  /// The method named by each line, in order.
  std::vector<std::string> Methods();
  /// The lines that name `method`.
  std::vector<TraceLine> LinesNaming(std::string_view method);

private:
  char* fBuffer = nullptr;
  std::size_t fSize = 0;
  std::FILE* fStream;
  std::FILE* fPreviousStream;
  int fPreviousLevel;
};

/// One call that reached a base implementation, as the hook saw it.
struct SeenBaseCall {
  std::string className;
  std::string method;
  SOMObject* self;
  Environment* ev;
  std::vector<std::uintptr_t> args;
};

/// Records every base call while it lives; `answer`, when set, replaces the
/// result of the calls it is asked about.
class BaseCallRecorder {
public:
  using Answer = std::function<void(KVBaseCall&)>;
  explicit BaseCallRecorder(Answer answer = {});
  ~BaseCallRecorder();
  BaseCallRecorder(const BaseCallRecorder&) = delete;
  BaseCallRecorder& operator=(const BaseCallRecorder&) = delete;

  const std::vector<SeenBaseCall>& Calls() const { return fCalls; }
  /// "<Class>.<Method>" of each call, in order.
  std::vector<std::string> Names() const;

private:
  std::vector<SeenBaseCall> fCalls;
  KVBaseCallHook fPrevious;
};
