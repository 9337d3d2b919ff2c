// Focus sets: the foci a part asks the arbitrator for, as a set.

#include "kvl/KVLFocusSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FocusSetTest, MembersInTheOrderAddedEachOnce) {
  KVLFocusSet set;
  set.InitFocusSet();
  for (KVLTypeToken token : {5u, 3u, 5u, 9u})
    set.Add(token);
  EXPECT_EQ(set.Foci(), (std::vector<KVLTypeToken>{5, 3, 9}));
  EXPECT_TRUE(set.Contains(3));
  set.Remove(3);
  EXPECT_FALSE(set.Contains(3));
  EXPECT_EQ(set.Foci(), (std::vector<KVLTypeToken>{5, 9}));
}

} // namespace
