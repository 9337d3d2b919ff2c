//===- framework/storage/InternedText.cpp - One copy of each name ---------===//
//
// Invariant: every InternedText points into the pool's set, whose nodes never
// move or go, and the set holds each text once; so equal texts are equal
// pointers.
//
//===----------------------------------------------------------------------===//
#include "framework/storage/InternedText.h"

#include <mutex>
#include <ostream>
#include <unordered_set>

namespace {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

class Pool {
public:
  const std::string* Intern(std::string_view text) {
    std::lock_guard<std::mutex> lock(fMutex);
    auto found = fTexts.find(text);
    if (found == fTexts.end())
      found = fTexts.emplace(text).first;
    return &*found;
  }

private:
  std::mutex fMutex;
  std::unordered_set<std::string, TextHash, std::equal_to<>> fTexts;
};

Pool& ThePool() {
  static Pool* pool = new Pool; // never destroyed: texts may be used during exit
  return *pool;
}

} // namespace

InternedText::InternedText() : InternedText(std::string_view()) {}

InternedText::InternedText(std::string_view text) : fText(ThePool().Intern(text)) {}

std::ostream& operator<<(std::ostream& out, InternedText text) { return out << text.view(); }
