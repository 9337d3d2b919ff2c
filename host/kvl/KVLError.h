//===- kvl/KVLError.h - The framework's one kind of error -----------------===//
///
/// \file
/// Every failure of a framework call is raised as a KVLException carrying a
/// numeric code; callers that recover (a part reading a damaged frame entry)
/// catch it, all others let it pass.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

using KVLError = std::int32_t;

/// The framework's error codes. Each failure has its own code so that a test
/// or a caller can tell them apart.
enum : KVLError {
  kKVLNoError = 0,
  kKVLErrIllegalNullInput = 1,      ///< a required pointer argument was null
  kKVLErrPropertyNotFound = 2,      ///< Focus named a property the unit does not have
  kKVLErrValueNotFound = 3,         ///< Focus named a value type or index not there
  kKVLErrNoFocus = 4,               ///< a value operation with no value selected
  kKVLErrInvalidID = 5,             ///< no storage unit, frame or window with that ID
  kKVLErrInvalidStorageUnitRef = 6, ///< a reference the unit does not hold
  kKVLErrCloneKey = 7,              ///< a clone key that is not open
  kKVLErrOutOfRange = 8,            ///< an offset or position outside the value
  kKVLErrInvalidFrame = 9,          ///< a frame that is not the part's own
  kKVLErrUnknownKind = 10,          ///< no part module registered for a kind
  kKVLErrModule = 11,               ///< a part module could not be loaded or built
  kKVLErrDocument = 12,             ///< a document file could not be read or written
  kKVLErrWindow = 13,               ///< a window could not be made
  kKVLErrUndo = 14,                 ///< an undo history cannot take the call now
};

/// The exception that THROW raises. A null message is kept as "" so that
/// what() is always a valid string.
/// Its type information and code live in the platform library alone, so an
/// error a part module raises is caught as the same type everywhere.
class __attribute__((visibility("default"))) KVLException : public std::runtime_error {
public:
  KVLException(KVLError code, const char* message);
  ~KVLException() override;
  KVLError GetCode() const { return fCode; }

private:
  KVLError fCode;
};

/// Raises the framework error `code`; `message` may be null.
[[noreturn]] inline void THROW(KVLError code, const char* message) {
  throw KVLException(code, message);
}

/// Raises the framework error `code` with a message built by the caller.
[[noreturn]] inline void THROW(KVLError code, const std::string& message) {
  throw KVLException(code, message.c_str());
}
