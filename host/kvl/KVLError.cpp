//===- kvl/KVLError.cpp ---------------------------------------------------===//

#include "kvl/KVLError.h"

// Defined out of line so that the class's vtable and type information are emitted here, once.
KVLException::~KVLException() = default;
