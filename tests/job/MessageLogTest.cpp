/*
 * Tests three small building blocks: the message log, formatted errors, and growing storage.
 * MessageLog packs its entries into one byte string and can split it again into typed texts.
 * throwError formats an ErrorText of limited length. GrowableArray manages raw capacity in bytes,
 * and Table adds typed elements on top of it.
 */
#include "base/GrowableArray.h"
#include "base/ErrorText.h"
#include "job/MessageLog.h"

#include <gtest/gtest.h>

#include <string>

using namespace brushlight;

TEST(MessageLog, ByteFormatAndCounts)
{
    MessageLog log;
    EXPECT_EQ(log.length(), 0);
    EXPECT_TRUE(log.entries().empty());

    log.beginEntry(0).appendText("VRML file '").appendText("a.wrl").appendText("' successfully wrote.\nFile size ").appendInt(1234).appendText(" Bytes");
    log.beginEntry(1).appendText("careful");
    log.beginEntry(2).appendInt(-12);
    log.beginEntry(5).appendText("five is information");

    // An entry is a carriage return, a type letter and the text, so line feeds inside a text do
    // not split it. Types 0, 1 and 2 become i, w and e; type 5 is stored as i too and raises the
    // information count to 2.
    EXPECT_EQ(std::string(log.bytes()),
              "\riVRML file 'a.wrl' successfully wrote.\nFile size 1234 Bytes\rwcareful\re-12\rifive is information");
    EXPECT_EQ(log.infoCount(), 2);
    EXPECT_EQ(log.warningCount(), 1);
    EXPECT_EQ(log.errorCount(), 1);

    auto entries = log.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].type, 'i');
    EXPECT_EQ(entries[0].text, "VRML file 'a.wrl' successfully wrote.\nFile size 1234 Bytes");
    EXPECT_EQ(entries[2].type, 'e');
    EXPECT_EQ(entries[2].text, "-12");
}

TEST(ErrorText, FormatsAndCutsAt511)
{
    try {
        throwError("Illegal BSP file '%s' (%d)", "maps/x.bsp", 7);
        FAIL();
    } catch (const ErrorText& e) {
        EXPECT_STREQ(e.what(), "Illegal BSP file 'maps/x.bsp' (7)");
    }
    std::string longName(2000, 'x');
    try {
        throwError("Can't open file '%s'", longName.c_str());
        FAIL();
    } catch (const ErrorText& e) {
        // The fixed part takes 17 characters, so 494 of the 2000 x's remain and the closing quote
        // is cut off.
        EXPECT_EQ(e.text().size(), 511u);
        EXPECT_EQ(e.text().substr(0, 17), "Can't open file '");
    }
}

TEST(GrowableArray, ReserveAddsTheWholeRequest)
{
    GrowableArray a;
    EXPECT_EQ(a.items(), nullptr);
    EXPECT_EQ(a.capacity(), 0u);
    a.grow(24);
    a.reserve(16); // enough room already
    EXPECT_EQ(a.capacity(), 24u);
    // 40 is more than the 24 free bytes, and the request is added on top of them: 24 + 40 = 64.
    a.reserve(40);
    EXPECT_EQ(a.capacity(), 64u);
    a.shrinkTo(10);
    EXPECT_EQ(a.capacity(), 10u);
}

TEST(GrowableArray, SingleAppendsReallocateLogarithmically)
{
    Table<std::int32_t> table;
    int reallocations = 0;
    std::uint32_t capacity = 0;
    for (int i = 0; i < 1000; ++i) {
        table.append(i);
        if (table.capacityBytes() != capacity) {
            ++reallocations;
            capacity = table.capacityBytes();
        }
    }
    EXPECT_GE(table.capacityBytes(), 4000u);
    // Counts the first allocation too. Doubling from 4 bytes reaches 4096 in 11 steps, enough for
    // 1000 elements of 4 bytes; growing by a fixed small amount would take far more.
    EXPECT_LE(reallocations, 11);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(table[i], i);
    table.shrinkToFit();
    EXPECT_EQ(table.capacityBytes(), 4000u);
}

TEST(GrowableArray, MovedFromTableIsEmpty)
{
    Table<std::int32_t> table;
    table.append(7);
    Table<std::int32_t> moved(std::move(table));
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.begin(), table.end());
    Table<std::int32_t> assigned;
    assigned = std::move(moved);
    EXPECT_EQ(moved.count(), 0);
    ASSERT_EQ(assigned.count(), 1);
    EXPECT_EQ(assigned[0], 7);
    moved.append(8); // still usable
    EXPECT_EQ(moved[0], 8);
}

// append receives a reference into the table's own block, so the value must be taken before that
// block is released.
TEST(GrowableArray, AppendingAnElementOfTheSameTable)
{
    Table<std::int32_t> table;
    table.append(7);
    for (int i = 0; i < 100; ++i)
        table.append(table[0]); // the block moves while the element is read
    for (std::int32_t v : table)
        ASSERT_EQ(v, 7);
}

TEST(GrowableArray, ImpossibleSizeIsOutOfMemory)
{
    Table<std::uint64_t> table;
    try {
        // 0x7FFFFFFF elements of 8 bytes need about 17 billion bytes, more than a 32-bit byte
        // count can hold. The resize must fail without changing the count.
        table.resize(0x7FFFFFFF);
        FAIL();
    } catch (const ErrorText& e) {
        EXPECT_STREQ(e.what(), "Out of memory");
    }
    EXPECT_EQ(table.count(), 0);
}
