// The drag-out handshake's shared block, byte by byte: arming, answers, fetches, the folder
// bound and the signed "armed" byte.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "app/logic/drop_handshake_block.h"

namespace {

using Block = std::array<uint8_t, dropblock::kSize>;

uint16_t UnitAt(const Block& block, size_t offset) {
    return static_cast<uint16_t>(block[offset] | (block[offset + 1] << 8));
}

Block Armed() {
    Block block{};
    ArmDropBlock(block.data());
    return block;
}

TEST(DropHandshakeBlock, ArmingAnswerAndFetchMoveTheStateBytes) {
    Block block;
    block.fill(0xAB);
    ArmDropBlock(block.data());
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[1], 1);
    EXPECT_EQ(UnitAt(block, 2), 0);
    // Only the first unit of the field is written: the rest is whatever was there.
    EXPECT_EQ(block[4], 0xAB);
    EXPECT_EQ(TakeDropAnswer(block.data()), L"");
    EXPECT_EQ(block[524], 0xAB);  // untouched without an answer

    const std::wstring folder = L"C:\\받은 폴더\\x";
    ASSERT_TRUE(AnswerDropBlock(block.data(), folder));
    EXPECT_EQ(block[1], 2);
    EXPECT_EQ(UnitAt(block, 2), L'C');
    EXPECT_EQ(UnitAt(block, 2 + 2 * 3), 0xBC1B);  // 받, little-endian
    for (size_t unit = folder.size(); unit < 260; ++unit) {
        ASSERT_EQ(UnitAt(block, 2 + 2 * unit), 0) << unit;
    }
    EXPECT_EQ(UnitAt(block, 522), 0);

    EXPECT_EQ(TakeDropAnswer(block.data()), folder);
    EXPECT_EQ(block[1], 1);
    EXPECT_EQ(block[524], 0);
    EXPECT_EQ(block[0], 1);  // stays armed for the next drag
    // Taken once: the next fetch has nothing.
    EXPECT_EQ(TakeDropAnswer(block.data()), L"");
}

TEST(DropHandshakeBlock, OnlyTheLatestAnswerSurvives) {
    Block block = Armed();
    ASSERT_TRUE(AnswerDropBlock(block.data(), L"C:\\a much longer first folder"));
    ASSERT_TRUE(AnswerDropBlock(block.data(), L"D:\\x"));
    EXPECT_EQ(TakeDropAnswer(block.data()), L"D:\\x");

    // An empty answer (a folder without a file-system path) replaces an older one too.
    ASSERT_TRUE(AnswerDropBlock(block.data(), L"D:\\x"));
    ASSERT_TRUE(AnswerDropBlock(block.data(), L""));
    EXPECT_EQ(block[1], 2);
    EXPECT_EQ(TakeDropAnswer(block.data()), L"");
    EXPECT_EQ(block[1], 1);
}

TEST(DropHandshakeBlock, AnUnarmedBlockIsNotAnswered) {
    // The armed byte is signed: 0x80 and above are below 1.
    for (uint8_t armed : {0x00, 0x80, 0xFF}) {
        SCOPED_TRACE(static_cast<int>(armed));
        Block block{};
        block[0] = armed;
        EXPECT_FALSE(AnswerDropBlock(block.data(), L"C:\\x"));
        Block untouched{};
        untouched[0] = armed;
        EXPECT_EQ(block, untouched);
    }
    Block high{};
    high[0] = 0x7F;
    EXPECT_TRUE(AnswerDropBlock(high.data(), L"C:\\x"));
}

TEST(DropHandshakeBlock, TheFolderFieldHoldsAtMost260Units) {
    const std::wstring fits = L"C:\\" + std::wstring(257, L'f');
    ASSERT_EQ(fits.size(), 260u);
    Block block = Armed();
    ASSERT_TRUE(AnswerDropBlock(block.data(), fits));
    EXPECT_EQ(UnitAt(block, 522), 0);
    EXPECT_EQ(TakeDropAnswer(block.data()), fits);

    // One more unit: answered, but the previous text stays in the field.
    ASSERT_TRUE(AnswerDropBlock(block.data(), L"C:\\previous"));
    EXPECT_EQ(TakeDropAnswer(block.data()), L"C:\\previous");
    ASSERT_TRUE(AnswerDropBlock(block.data(), fits + L"g"));
    EXPECT_EQ(block[1], 2);
    EXPECT_EQ(TakeDropAnswer(block.data()), L"C:\\previous");

    // Right after arming the field is empty, so a long answer yields nothing.
    Block fresh = Armed();
    ASSERT_TRUE(AnswerDropBlock(fresh.data(), fits + L"g"));
    EXPECT_EQ(TakeDropAnswer(fresh.data()), L"");
}

TEST(DropHandshakeBlock, AFetchNeverReadsPastTheField) {
    // A block some other writer filled without zero units: the text ends with the field.
    Block block;
    block.fill(0x41);
    block[1] = 2;
    EXPECT_EQ(TakeDropAnswer(block.data()), std::wstring(260, L'\x4141'));
}

TEST(DropHandshakeBlock, CharactersBeyondTheBasicPlaneTakeTwoUnits) {
    // U+20BB7 is a surrogate pair in UTF-16, whatever wchar_t is.
    std::wstring folder = L"C:\\";
    if constexpr (sizeof(wchar_t) == 2) {
        folder += L"\xD842\xDFB7";
    } else {
        folder += static_cast<wchar_t>(0x20BB7);
    }
    Block block = Armed();
    ASSERT_TRUE(AnswerDropBlock(block.data(), folder));
    EXPECT_EQ(UnitAt(block, 2 + 2 * 3), 0xD842);
    EXPECT_EQ(UnitAt(block, 2 + 2 * 4), 0xDFB7);
    EXPECT_EQ(TakeDropAnswer(block.data()), folder);

    // 259 units plus a pair is 261 units: too long, though fewer characters on Linux.
    ASSERT_TRUE(AnswerDropBlock(block.data(), L"C:\\previous"));
    ASSERT_TRUE(AnswerDropBlock(block.data(), std::wstring(259, L'a') + folder.substr(3)));
    EXPECT_EQ(TakeDropAnswer(block.data()), L"C:\\previous");
}

}  // namespace
