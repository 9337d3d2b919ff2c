// The host's one open-addressing table and one gapped vector, each against a
// model: a set of keys, and a vector of elements with their places.

#include "support/GappedVector.h"
#include "support/OpenTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

/// An entry whose home is its key over 4, so that keys crowd into runs
/// that wrap round the end of a small table.
struct Entry {
  unsigned key = 0; // 0: free
  bool IsFree() const { return key == 0; }
};
std::size_t homeOf(const Entry& entry) { return entry.key / 4; }

/// A set of keys on an OpenTable, grown as a user of the table grows it.
struct KeySet {
  OpenTable<Entry> table;

  std::size_t SlotOf(unsigned key) const {
    return table.Probe(key / 4, [key](const Entry& entry) { return entry.key == key; });
  }
  bool Contains(unsigned key) const {
    return table.SlotCount() != 0 && table.At(SlotOf(key)).key == key;
  }
  void Add(unsigned key) {
    if (!table.HasRoomForOneMore()) {
      const unsigned bits = OpenTable<Entry>::BitsFor(table.Used() + 1, 3);
      for (const Entry& moved : table.Renew(bits))
        if (!moved.IsFree())
          table.Fill(SlotOf(moved.key), moved);
    }
    if (!Contains(key))
      table.Fill(SlotOf(key), Entry{key});
  }
  bool Erase(unsigned key) {
    if (!Contains(key))
      return false;
    table.Erase(SlotOf(key), homeOf);
    return true;
  }
};

TEST(OpenTableTest, AgreesWithASetThroughAddsAndErasesInRunsThatWrap) {
  KeySet keys;
  std::set<unsigned> model;
  std::mt19937 random(5);
  for (int step = 0; step < 6000; ++step) {
    const unsigned key = static_cast<unsigned>(random() % 96) + 1;
    if (random() % 3 == 0) {
      ASSERT_EQ(keys.Erase(key), model.erase(key) == 1) << "step " << step;
    } else {
      keys.Add(key);
      model.insert(key);
    }
    keys.table.CheckInvariants(homeOf);
    ASSERT_EQ(keys.table.Used(), model.size()) << "step " << step;
    ASSERT_LE(2 * keys.table.Used(), keys.table.SlotCount()) << "step " << step;
    for (unsigned probe = 1; probe <= 96; ++probe)
      ASSERT_EQ(keys.Contains(probe), model.contains(probe)) << "step " << step << " key " << probe;
  }
}

TEST(OpenTableTest, BitsForHoldsTheCountAtMostHalfUsed) {
  const struct {
    std::size_t count;
    unsigned least, bits;
  } cases[] = {{0, 4, 4}, {8, 4, 4}, {9, 4, 5}, {1000, 4, 11}, {3, 0, 3}};
  for (const auto& c : cases)
    EXPECT_EQ(OpenTable<Entry>::BitsFor(c.count, c.least), c.bits) << c.count << " " << c.least;
}

/// An element that keeps its key when it becomes a gap, as the facet stack's
/// levels do.
struct Element {
  int key;
  bool live;
};
struct ElementGaps {
  static bool IsGap(const Element& element) { return !element.live; }
  static void MarkGap(Element& element) { element.live = false; }
};

TEST(GappedVectorTest, AgreesWithAVectorAndReportsEveryMoveItMakes) {
  GappedVector<Element, ElementGaps> slots;
  std::vector<int> model;           // the elements' keys in order
  std::map<int, std::size_t> place; // where the vector says each key is
  std::mt19937 random(9);
  int nextKey = 0;
  auto moved = [&](const Element& element, std::size_t from, std::size_t to) {
    ASSERT_EQ(place.at(element.key), from);
    place[element.key] = to;
  };
  for (int step = 0; step < 4000; ++step) {
    const unsigned what = random() % 8;
    if (what < 3 && !model.empty()) { // anywhere; the front and back often
      const std::size_t index = what == 0   ? 0
                                : what == 1 ? model.size() - 1
                                            : random() % model.size();
      const int key = model[index];
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(index));
      const std::size_t at = place.at(key);
      place.erase(key);
      slots.Remove(at, moved);
    } else if (what == 3 && !model.empty()) { // before the first element
      const int key = -step - 1;              // keys below zero: never pushed
      const std::size_t at = slots.Front();
      for (auto& [k, p] : place)
        if (p >= at)
          ++p;
      slots.InsertAt(at, {key, true});
      place[key] = at;
      model.insert(model.begin(), key);
    } else {
      const int key = ++nextKey;
      place[key] = slots.End();
      slots.PushBack({key, true});
      model.push_back(key);
    }
    slots.CheckInvariants();
    std::vector<int> walked;
    for (std::size_t at = slots.Front(); at < slots.End(); at = slots.ElementAtOrAfter(at + 1)) {
      walked.push_back(slots[at].key);
      ASSERT_EQ(place.at(slots[at].key), at) << "step " << step;
    }
    ASSERT_EQ(walked, model) << "step " << step;
    ASSERT_EQ(slots.Count(), model.size()) << "step " << step;
    ASSERT_LE(2 * (slots.End() - slots.Count()), slots.End()) << "step " << step << ": gaps";
    ASSERT_TRUE(slots.End() == 0 || slots[slots.End() - 1].live) << "step " << step;
  }
}

} // namespace
