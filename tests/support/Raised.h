// What a framework call raised, for tests that check error codes.
#pragma once

#include "kvl/KVLError.h"

#include <string>

/// What a call raised; code kKVLNoError when it returned.
struct Raised {
  KVLError code = kKVLNoError;
  std::string message;
};

template <typename Call> Raised RaisedBy(Call&& call) {
  try {
    call();
  } catch (const KVLException& e) { return {e.GetCode(), e.what()}; }
  return {};
}
