//===- kvl/KVLUndo.cpp - Action data and done states ----------------------===//
//
// Out of line so that a part module carries none of these classes' code
// (kvl.SealedModuleTest).
//
//===----------------------------------------------------------------------===//

#include "kvl/KVLUndo.h"

#include "kvl/KVLError.h"
#include "support/Limits.h"

#include <string>

KVLActionData::KVLActionData(const void* bytes, KVLULong size) {
  if (!bytes && size != 0)
    THROW(kKVLErrIllegalNullInput, "KVLActionData: null bytes");
  if (size > kMaxActionDataBytes)
    THROW(kKVLErrOutOfRange, "KVLActionData: " + std::to_string(size) + " bytes, more than " +
                                 std::to_string(kMaxActionDataBytes));
  const auto* first = static_cast<const std::uint8_t*>(bytes);
  fBytes.assign(first, first + size);
}

KVLActionData::KVLActionData(const KVLActionData& other) = default;

KVLActionData::~KVLActionData() = default;

const void* KVLActionData::GetBytes() const { return fBytes.empty() ? nullptr : fBytes.data(); }

KVLULong KVLActionData::GetSize() const { return static_cast<KVLULong>(fBytes.size()); }

KVLDoneState::KVLDoneState(KVLBoolean done) : fDone(done ? kKVLTrue : kKVLFalse) {}

KVLDoneState::~KVLDoneState() = default;

KVLBoolean KVLDoneState::IsDone() const { return fDone; }

KVLUndo::~KVLUndo() = default;
