/*
 * Checks that a newly constructed Coffer reports zero entries before any other call.
 */
#include <gtest/gtest.h>
#include "hoardex/archive/coffer.h"
TEST(Coffer, ClosedByDefault) { hoardex::Coffer c; EXPECT_EQ(c.EntryCount(), 0); }
