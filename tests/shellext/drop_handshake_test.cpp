// The drag-out handshake across two real processes: the main program's side (armed and fetched
// here, as the list view does) and the extension run by a second process the way Explorer runs a
// folder's drag-and-drop handler for a drop of virtual files. The block's bytes are read back
// after each step.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/win32/shell_extension_interface.h"
#include "shellext/drop_answer.h"
#include "support/scratch.h"

namespace {

using droptest::AnswerAsExplorer;
using droptest::BlockBytes;
using droptest::ReadDropBlock;
using droptest::SAnswer;

class DropHandshake : public ::testing::Test {
  protected:
    std::wstring Folder(const std::wstring& name) {
        std::wstring path = scratch.Wide(name);
        std::filesystem::create_directories(std::filesystem::path(path));
        return path;
    }
    static BlockBytes Block() {
        BlockBytes bytes{};
        EXPECT_TRUE(ReadDropBlock(&bytes));
        return bytes;
    }
    // Explorer's answer for a drop into folder: Initialize refuses such a drop to show no items.
    static void Answer(const std::wstring& folder) {
        SAnswer answer = AnswerAsExplorer(folder);
        ASSERT_TRUE(answer.ran);
        EXPECT_EQ(answer.result, E_INVALIDARG);
    }
    static ULONGLONG Now() { return ::GetTickCount64(); }

    test::ScratchFolder scratch;
};

TEST_F(DropHandshake, AnAnswerFromExplorersProcessIsFetchedOnce) {
    const std::wstring folder = Folder(L"받은 폴더");
    CShellExtensionInterface side;
    ASSERT_TRUE(side.HasExtension());
    ASSERT_TRUE(side.ArmDropHandshake());
    BlockBytes armed = Block();
    EXPECT_EQ(armed[0], 1);
    EXPECT_EQ(armed[1], 1);
    EXPECT_EQ(droptest::FolderField(armed), L"");

    Answer(folder);
    BlockBytes answered = Block();
    EXPECT_EQ(answered[0], 1);
    EXPECT_EQ(answered[1], 2);
    EXPECT_EQ(droptest::FolderField(answered), folder);
    EXPECT_EQ(answered[522], 0);
    EXPECT_EQ(answered[523], 0);

    EXPECT_EQ(side.FetchDropFolder(), folder);
    BlockBytes fetched = Block();
    EXPECT_EQ(fetched[1], 1);
    EXPECT_EQ(fetched[524], 0);
    EXPECT_EQ(side.FetchDropFolder(), L"");

    // An answer nobody fetched stays for the next fetch, and only the latest one does.
    Answer(Folder(L"first"));
    Answer(Folder(L"second"));
    EXPECT_EQ(side.FetchDropFolder(), scratch.Wide(L"second"));

    // A folder without a file-system path is answered with an empty text.
    Answer(L"::drives");
    EXPECT_EQ(Block()[1], 2);
    EXPECT_EQ(side.FetchDropFolder(), L"");
}

TEST_F(DropHandshake, TheLongestFolderTheShellReportsArrivesWhole) {
    // Initialize learns the folder through a MAX_PATH buffer: 259 characters is the longest
    // path that reaches the block this way.
    std::wstring path = scratch.Wide();
    while (path.size() < 259) {
        path += L"\\" + std::wstring(std::min<size_t>(100, 259 - path.size() - 1), L'd');
    }
    ASSERT_EQ(path.size(), 259u);
    ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::path(L"\\\\?\\" + path)));
    CShellExtensionInterface side;
    ASSERT_TRUE(side.ArmDropHandshake());
    Answer(path);
    EXPECT_EQ(droptest::FolderField(Block()), path);
    EXPECT_EQ(side.FetchDropFolder(), path);
}

TEST_F(DropHandshake, NothingIsAnsweredWithoutAnArmedBlock) {
    const std::wstring folder = Folder(L"x");
    // No main program: the answer finds no block and makes none.
    Answer(folder);
    BlockBytes ignored{};
    EXPECT_FALSE(ReadDropBlock(&ignored));

    // A block whose arming could not take the mutex stays all zero and is never answered.
    auto side = std::make_unique<droptest::CMutexHolder>();
    CShellExtensionInterface unarmed;
    EXPECT_FALSE(unarmed.ArmDropHandshake());
    side->Release();
    Answer(folder);
    EXPECT_EQ(Block(), BlockBytes{});
    EXPECT_EQ(unarmed.FetchDropFolder(), L"");
}

TEST_F(DropHandshake, ASecondInstanceSharesTheBlock) {
    auto first = std::make_unique<CShellExtensionInterface>();
    ASSERT_TRUE(first->ArmDropHandshake());
    CShellExtensionInterface second;
    ASSERT_TRUE(second.ArmDropHandshake());

    // One state byte: whichever instance fetches first takes the answer.
    Answer(Folder(L"a"));
    EXPECT_EQ(second.FetchDropFolder(), scratch.Wide(L"a"));
    EXPECT_EQ(first->FetchDropFolder(), L"");

    // The block outlives the instance that made it while the other holds it.
    first.reset();
    Answer(Folder(L"b"));
    EXPECT_EQ(second.FetchDropFolder(), scratch.Wide(L"b"));
}

TEST_F(DropHandshake, AHeldMutexMakesEachSideGiveUpInItsBound) {
    CShellExtensionInterface side;
    ASSERT_TRUE(side.ArmDropHandshake());
    Answer(Folder(L"kept"));

    droptest::CMutexHolder holder;
    ULONGLONG start = Now();
    EXPECT_EQ(side.FetchDropFolder(), L"");
    ULONGLONG waited = Now() - start;
    EXPECT_GE(waited, 240u);
    EXPECT_LT(waited, 1000u);

    SAnswer late = AnswerAsExplorer(Folder(L"dropped"));
    ASSERT_TRUE(late.ran);
    EXPECT_EQ(late.result, E_INVALIDARG);
    EXPECT_GE(late.milliseconds, 990u);
    EXPECT_LT(late.milliseconds, 3000u);
    holder.Release();

    // The answer that came during the wait was dropped; the one before is still there.
    EXPECT_EQ(side.FetchDropFolder(), scratch.Wide(L"kept"));
}

TEST_F(DropHandshake, AnAbandonedMutexFailsAFetchButLetsTheExtensionAnswer) {
    CShellExtensionInterface side;
    ASSERT_TRUE(side.ArmDropHandshake());
    Answer(Folder(L"a"));

    // Its owner ended without releasing it: the fetch gives up, and gives the mutex back.
    droptest::AbandonMutexOnAThread();
    EXPECT_EQ(side.FetchDropFolder(), L"");
    EXPECT_TRUE(droptest::MutexIsFree());
    EXPECT_EQ(side.FetchDropFolder(), scratch.Wide(L"a"));

    // The extension takes an abandoned mutex as its own and answers at once.
    ASSERT_TRUE(droptest::AbandonMutexInAnotherProcess());
    SAnswer answer = AnswerAsExplorer(Folder(L"b"));
    ASSERT_TRUE(answer.ran);
    EXPECT_LT(answer.milliseconds, 900u);
    EXPECT_TRUE(droptest::MutexIsFree());
    EXPECT_EQ(side.FetchDropFolder(), scratch.Wide(L"b"));
}

}  // namespace
