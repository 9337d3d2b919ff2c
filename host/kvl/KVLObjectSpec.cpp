//===- kvl/KVLObjectSpec.cpp ----------------------------------------------===//

#include "kvl/KVLObjectSpec.h"

#include <cstring>

namespace {
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
} // namespace

KVLObjectSpec::KVLObjectSpec() = default;

KVLObjectSpec::~KVLObjectSpec() = default;

void KVLObjectSpec::SetText(const char* text) {
  fText.assign(text ? text : "", text ? strnlen(text, kMaxTextBytes + 1) : 0);
  if (fText.size() <= kMaxTextBytes)
    return;
  // Cut before the character that crosses the limit: a continuation byte
  // at the limit means the character starting before it does not fit.
  std::size_t cut = kMaxTextBytes;
  while (cut > 0 && isContinuationByte(fText[cut]))
    --cut;
  fText.resize(cut);
}

const char* KVLObjectSpec::GetText() { return fText.c_str(); }
