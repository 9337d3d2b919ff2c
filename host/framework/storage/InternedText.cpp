//===- framework/storage/InternedText.cpp - One copy of each name ---------===//
//
// Interned-text invariants, cited as [T1]..[T2]:
//
// T1. Every InternedText holds a number the pool handed out, at least 1:
//     the place in fTexts of its text, which the set holds once and never
//     moves or frees; so equal texts are equal numbers.
// T2. The caches of recent texts hold only numbers the pool handed out.
//
// The program runs on one thread (docs/ARCHITECTURE.md): the pool and its
// caches take no lock.
//
//===----------------------------------------------------------------------===//
#include "framework/storage/InternedText.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <limits>
#include <ostream>
#include <unordered_map>
#include <vector>

namespace {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>()(text);
  }
};

class Pool {
public:
  std::uint32_t Intern(std::string_view text) {
    auto found = fNumbers.find(text);
    if (found == fNumbers.end()) {
      assert(fTexts.size() < std::numeric_limits<std::uint32_t>::max() &&
             "[T1] fewer distinct names than numbers");
      found = fNumbers.emplace(text, static_cast<std::uint32_t>(fTexts.size())).first;
      fTexts.push_back(&found->first); // the node's key never moves
    }
    return found->second; // [T1]
  }
  const std::string& Text(std::uint32_t number) const { return *fTexts[number]; }

private:
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> fNumbers;
  std::vector<const std::string*> fTexts{nullptr}; // number 0 names no text [T1]
};

Pool& ThePool() {
  static Pool* pool = new Pool; // never destroyed: texts may be used during exit
  return *pool;
}

constexpr std::size_t kSlots = 64;

/// The texts interned lately, by hash: the same few names are interned over
/// and over, and a hit here hashes no set.
std::uint32_t InternByHash(std::string_view text) {
  static std::array<std::uint32_t, kSlots> recent{}; // 0: empty
  std::uint32_t& slot = recent[TextHash()(text) % kSlots];
  if (slot == 0 || ThePool().Text(slot) != text)
    slot = ThePool().Intern(text); // [T2]
  return slot;
}

/// Before that, by where the text lies: code names properties and types by
/// constants, whose characters stay at one address, and comparing them costs
/// less than hashing them.
std::uint32_t InternRecent(std::string_view text) {
  struct Slot {
    const char* address = nullptr;
    std::uint32_t number = 0;
  };
  static std::array<Slot, kSlots> recent{};
  Slot& slot = recent[(reinterpret_cast<std::uintptr_t>(text.data()) >> 3) % kSlots];
  if (slot.address != text.data() || slot.number == 0 || ThePool().Text(slot.number) != text)
    slot = {text.data(), InternByHash(text)};
  return slot.number;
}

} // namespace

InternedText::InternedText() : InternedText(std::string_view()) {}

InternedText::InternedText(std::string_view text) : fNumber(InternRecent(text)) {}

const std::string& InternedText::str() const { return ThePool().Text(fNumber); }

std::ostream& operator<<(std::ostream& out, InternedText text) { return out << text.view(); }
