//===- framework/storage/UnitContent.cpp - The plain data of a unit -------===//
//
// Value invariants, cited as [V1]..[V2]:
//
// V1. A value of at most kInline bytes has them in place: fWord's first byte
//     is twice their count plus one (odd), the bytes follow it. A longer one
//     keeps in fWord the address of a Block (even: blocks are aligned), made
//     by NewBlock, of `capacity` >= `size` > kInline bytes, whose `owners`
//     counts the values holding it. The last of them to let go frees it.
// V2. A value changes the bytes or the size of its block only while it is
//     the block's one owner: every write goes through WritableData or
//     resize, which give a shared value a block of its own first. Reading
//     never copies.
//
//===----------------------------------------------------------------------===//
#include "framework/storage/UnitContent.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

// A frame's unit holds six properties of one short value each: these sizes
// are most of what an open document takes per frame.
static_assert(sizeof(ValueBytes) == 8 && sizeof(UnitValue) == 12 && sizeof(UnitProperty) == 16 &&
              sizeof(ReferenceTable) == 12);

// [V1]: a block's address, kept in fWord, starts with its lowest byte.
static_assert(std::endian::native == std::endian::little, "a block's address starts even");

ValueBytes::Block* ValueBytes::BlockOf() const {
  Block* block;
  std::memcpy(&block, fWord, sizeof block);
  return block;
}

void ValueBytes::SetBlock(Block* block) {
  assert((reinterpret_cast<std::uintptr_t>(block) & 1u) == 0 && "[V1] a block's address is even");
  std::memcpy(fWord, &block, sizeof block);
}

namespace {

/// A block of `capacity` bytes held by one value.
template <class Block> Block* NewBlock(std::uint32_t capacity) {
  return new (::operator new(sizeof(Block) + capacity)) Block(capacity);
}

/// Lets go of `block`, freeing it when no other value holds it.
template <class Block> void LetGo(Block* block) {
  if (--block->owners == 0) {
    block->~Block();
    ::operator delete(block);
  }
}

std::uint32_t CheckedSize(std::size_t size) {
  assert(size <= std::numeric_limits<std::uint32_t>::max() && "a value is at most 4 GiB");
  return static_cast<std::uint32_t>(size);
}

} // namespace

ValueBytes::ValueBytes(const std::byte* bytes, std::size_t size) {
  const std::uint32_t wanted = CheckedSize(size);
  if (wanted <= kInline) {
    SetInlineSize(wanted);
  } else { // just the room it needs: a value read or copied seldom grows
    Block* block = NewBlock<Block>(wanted);
    block->size = wanted;
    SetBlock(block);
  }
  if (size != 0)
    std::memcpy(WritableData(), bytes, size);
}

ValueBytes::ValueBytes(const ValueBytes& other) noexcept {
  std::memcpy(fWord, other.fWord, sizeof fWord); // the bytes, or where they are
  if (!IsInline())
    ++BlockOf()->owners;
}

ValueBytes::ValueBytes(ValueBytes&& other) noexcept {
  std::memcpy(fWord, other.fWord, sizeof fWord); // the bytes, or where they are
  other.SetInlineSize(0);
}

ValueBytes& ValueBytes::operator=(const ValueBytes& other) noexcept {
  ValueBytes copy(other);
  swap(*this, copy);
  return *this;
}

ValueBytes& ValueBytes::operator=(ValueBytes&& other) noexcept {
  if (this != &other) {
    Release();
    new (this) ValueBytes(std::move(other));
  }
  return *this;
}

void ValueBytes::Release() {
  if (!IsInline()) // [V1]
    LetGo(BlockOf());
  SetInlineSize(0);
}

void ValueBytes::CheckInvariants() const {
  assert((IsInline() ? InlineSize() <= kInline
                     : BlockOf() && BlockOf()->size > kInline &&
                           BlockOf()->capacity >= BlockOf()->size && BlockOf()->owners >= 1) &&
         "[V1] a short value is in place; a long one holds a block of room for its bytes, "
         "owned at least by itself");
}

bool ValueBytes::SharesBytes() const { return !IsInline() && BlockOf()->owners > 1; }

std::byte* ValueBytes::WritableData() {
  if (IsInline())
    return fWord + 1;
  if (SharesBytes()) // [V2]
    MoveToOwnBlock(BlockOf()->capacity);
  return BlockOf()->Bytes();
}

// Called also by a value in place that grows out of it: resize then sets
// the block's size above kInline right after [V1].
void ValueBytes::MoveToOwnBlock(std::uint32_t capacity) {
  const auto kept = std::min(static_cast<std::uint32_t>(size()), capacity);
  Block* own = NewBlock<Block>(capacity);
  std::memcpy(own->Bytes(), data(), kept);
  own->size = kept;
  if (!IsInline())
    LetGo(BlockOf());
  SetBlock(own);
}

void ValueBytes::resize(std::size_t size) {
  const std::uint32_t wanted = CheckedSize(size);
  const auto had = static_cast<std::uint32_t>(this->size());
  if (wanted <= kInline) {
    if (!IsInline()) { // back in place
      Block* held = BlockOf();
      std::memcpy(fWord + 1, held->Bytes(), wanted);
      LetGo(held);
    } else if (wanted > had) {
      std::memset(fWord + 1 + had, 0, wanted - had);
    }
    SetInlineSize(wanted);
    return;
  }
  const std::uint32_t capacity = IsInline() ? kInline : BlockOf()->capacity;
  if (wanted > capacity) {
    // Doubling keeps a value written a little at a time linear.
    MoveToOwnBlock(static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(wanted, std::uint64_t{capacity} * 2),
                                std::numeric_limits<std::uint32_t>::max())));
  } else if (SharesBytes()) { // [V2]
    MoveToOwnBlock(capacity);
  }
  Block* own = BlockOf(); // held by this value alone, `had` bytes of it kept
  if (wanted > had)
    std::memset(own->Bytes() + had, 0, wanted - had);
  own->size = wanted;
}

void ValueBytes::assign(const std::byte* bytes, std::size_t size) {
  resize(size);
  if (size != 0)
    std::memcpy(WritableData(), bytes, size);
}

void swap(ValueBytes& a, ValueBytes& b) noexcept {
  // The bytes or where they are: neither points into its own object.
  std::byte held[sizeof a.fWord];
  std::memcpy(held, a.fWord, sizeof held);
  std::memcpy(a.fWord, b.fWord, sizeof held);
  std::memcpy(b.fWord, held, sizeof held);
}

bool operator==(const ValueBytes& a, const ValueBytes& b) {
  return a.size() == b.size() &&
         (a.empty() || a.data() == b.data() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

ReferenceTable::ReferenceTable(std::initializer_list<Entry> entries) {
  for (const Entry& entry : entries)
    (*this)[entry.first] = entry.second;
}

ReferenceTable::iterator ReferenceTable::LowerBound(KVLStorageUnitRef ref) {
  // A unit mostly numbers its references 1, 2, 3, ... without gaps, so the
  // entry is first looked for at the place its number gives it (entries
  // ascend, so one found there is the first not below it).
  if (!fEntries.empty() && ref >= fEntries[0].first) {
    const std::size_t place = ref - fEntries[0].first;
    if (place < fEntries.size() && fEntries[place].first == ref)
      return fEntries.begin() + place;
  }
  return std::lower_bound(
      fEntries.begin(), fEntries.end(), ref,
      [](const Entry& entry, KVLStorageUnitRef wanted) { return entry.first < wanted; });
}

ReferenceTable::iterator ReferenceTable::find(KVLStorageUnitRef ref) {
  auto at = LowerBound(ref);
  return at != fEntries.end() && at->first == ref ? at : fEntries.end();
}

ReferenceTable::const_iterator ReferenceTable::find(KVLStorageUnitRef ref) const {
  return const_cast<ReferenceTable*>(this)->find(ref);
}

HeldRef& ReferenceTable::at(KVLStorageUnitRef ref) {
  auto found = find(ref);
  if (found == fEntries.end())
    throw std::out_of_range("no reference " + std::to_string(ref));
  return found->second;
}

const HeldRef& ReferenceTable::at(KVLStorageUnitRef ref) const {
  return const_cast<ReferenceTable*>(this)->at(ref);
}

HeldRef& ReferenceTable::operator[](KVLStorageUnitRef ref) {
  assert(ref >= 1 && "reference numbers start at 1 [S5], which the list of entries relies on");
  if (fEntries.empty() || fEntries.back().first < ref) {
    fEntries.push_back(Entry{ref, HeldRef{}});
    return fEntries[fEntries.size() - 1].second;
  }
  auto at = LowerBound(ref);
  if (at == fEntries.end() || at->first != ref)
    at = fEntries.insert(at, Entry{ref, HeldRef{}});
  return at->second;
}

bool ReferenceTable::emplace(KVLStorageUnitRef ref, HeldRef held) {
  assert(ref >= 1 && "reference numbers start at 1 [S5], which the list of entries relies on");
  if (fEntries.empty() || fEntries.back().first < ref) {
    fEntries.push_back(Entry{ref, held});
    return true;
  }
  auto at = LowerBound(ref);
  if (at != fEntries.end() && at->first == ref)
    return false;
  fEntries.insert(at, Entry{ref, held});
  return true;
}
