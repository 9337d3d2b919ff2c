//===- framework/KVLError.cpp ---------------------------------------------===//

#include "framework/KVLError.h"

// Defines the exception's destructor out of line, with the default behaviour.
KVLException::~KVLException() = default;
