//===- kvl/KVLError.cpp ---------------------------------------------------===//

#include "kvl/KVLError.h"

KVLException::KVLException(KVLError code, const char* message)
    : std::runtime_error(message ? message : ""), fCode(code) {}

// Defined out of line so that the class's vtable and type information are emitted here, once.
KVLException::~KVLException() = default;
