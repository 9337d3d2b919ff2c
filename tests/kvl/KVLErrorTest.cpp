// Framework errors: what THROW raises.

#include "kvl/KVLError.h"

#include <gtest/gtest.h>

namespace {

TEST(KVLErrorTest, ThrowCarriesTheCodeAndANullMessageBecomesEmpty) {
  try {
    THROW(kKVLErrInvalidFrame, nullptr);
    FAIL() << "THROW returned";
  } catch (const KVLException& error) {
    // The number is written out, not the constant, so renumbering kKVLErrInvalidFrame makes this
    // test fail.
    EXPECT_EQ(error.GetCode(), 9);
    EXPECT_STREQ(error.what(), "");
  }
}

} // namespace
