//===- framework/storage/InternedText.cpp - One copy of each name ---------===//
//
// Interned-text invariants, cited as [T1]..[T2]:
//
// T1. Every InternedText points into the pool's set, whose nodes never move
//     or go, and the set holds each text once; so equal texts are equal
//     pointers.
// T2. The caches of recent texts hold only pointers the pool handed out.
//
// The program runs on one thread (docs/ARCHITECTURE.md): the pool and its
// caches take no lock.
//
//===----------------------------------------------------------------------===//
#include "framework/storage/InternedText.h"

#include <array>
#include <cstdint>
#include <ostream>
#include <unordered_set>

namespace {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>()(text);
  }
};

class Pool {
public:
  const std::string* Intern(std::string_view text) {
    auto found = fTexts.find(text);
    if (found == fTexts.end())
      found = fTexts.emplace(text).first;
    return &*found; // [T1]
  }

private:
  std::unordered_set<std::string, TextHash, std::equal_to<>> fTexts;
};

Pool& ThePool() {
  static Pool* pool = new Pool; // never destroyed: texts may be used during exit
  return *pool;
}

constexpr std::size_t kSlots = 64;

/// The texts interned lately, by hash: the same few names are interned over
/// and over, and a hit here hashes no set.
const std::string* InternByHash(std::string_view text) {
  static std::array<const std::string*, kSlots> recent{};
  const std::string*& slot = recent[TextHash()(text) % kSlots];
  if (!slot || *slot != text)
    slot = ThePool().Intern(text); // [T2]
  return slot;
}

/// Before that, by where the text lies: code names properties and types by
/// constants, whose characters stay at one address, and comparing them costs
/// less than hashing them.
const std::string* InternRecent(std::string_view text) {
  struct Slot {
    const char* address = nullptr;
    const std::string* text = nullptr;
  };
  static std::array<Slot, kSlots> recent{};
  Slot& slot = recent[(reinterpret_cast<std::uintptr_t>(text.data()) >> 3) % kSlots];
  if (slot.address != text.data() || !slot.text || *slot.text != text)
    slot = {text.data(), InternByHash(text)};
  return slot.text;
}

} // namespace

InternedText::InternedText() : InternedText(std::string_view()) {}

InternedText::InternedText(std::string_view text) : fText(InternRecent(text)) {}

std::ostream& operator<<(std::ostream& out, InternedText text) { return out << text.view(); }
