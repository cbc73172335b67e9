// The extraction job as a user meets it: the real progress dialog runs real jobs on real
// archives, answered and watched from a second thread, and the results are checked on disk.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/logic/app_settings.h"
#include "app/win32/color_log_ctrl.h"
#include "app/win32/dlg_errmsg.h"
#include "app/win32/dlg_progress.h"
#include "archive/core/archive.h"
#include "resources/resource.h"
#include "rich_edit_probe.h"
#include "support/manifest.h"
#include "support/scratch.h"
#include "window_driver.h"

namespace {

struct SJobOptions {
    std::wstring password;
    HWND parent = nullptr;
    int detached = 0;
};

struct SJob {
    INT_PTR result = -1;
    std::wstring errorText;
};

// Runs one job through the real dialog while driver acts on it from another thread.
SJob RunJob(CVekArchive& archive, const std::wstring& target, const std::function<void()>& driver,
            const SJobOptions& options = SJobOptions()) {
    // The dialog is set up completely before Run and read again after the modal loop ends, so it
    // lives on this stack for the whole job; GetErrorText is only meaningful once Run has
    // returned.
    CDlgProgress dialog(options.parent);
    dialog.SetArchive(&archive);
    dialog.SetTarget(target);
    dialog.SetPassword(options.password);
    dialog.SetDetached(options.detached);
    SJob job;
    // RunModalWithDriver runs dialog.Run on this thread while the driver runs on another, and
    // hands back Run's modal result, which the tests compare with IDOK or IDCANCEL.
    job.result = test::RunModalWithDriver([&] { return dialog.Run(); }, driver);
    job.errorText = dialog.GetErrorText();
    return job;
}

std::wstring ProgressTitle(const std::wstring& archivePath) {
    return L"압축 풀기: " + archivePath.substr(archivePath.find_last_of(L'\\') + 1);
}

// The error text cut at its line breaks.
std::vector<std::wstring> Lines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    // An empty text gives no lines at all rather than one empty line. Otherwise the loop ends only
    // once no further CRLF is found.
    while (!text.empty()) {
        size_t end = text.find(L"\r\n", start);
        // When end is npos, end - start is huge and substr takes the rest of the text. For
        // "a\r\nb" this yields "a", then start becomes 3 and the result is "b". A trailing CRLF
        // adds a final empty line.
        lines.push_back(text.substr(start, end - start));
        if (end == std::wstring::npos) {
            break;
        }
        start = end + 2;
    }
    return lines;
}

// Used only to print error text in gtest failure messages. The first call, with length -1,
// measures the text including its terminating null.
std::string Utf8(const std::wstring& text) {
    int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // The buffer keeps at least one byte, so &bytes[0] is valid even when the measuring call fails
    // and returns 0.
    std::string bytes(static_cast<size_t>(length > 0 ? length : 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &bytes[0], length, nullptr, nullptr);
    // Drops the terminator counted because of the -1 length. After a failed conversion the single
    // null byte goes too, and the result is empty.
    bytes.resize(bytes.size() - 1);
    return bytes;
}

// One error line in the dialog's own form: the fixed prefix, the entry name, then the reason
// between the @@r and @@k tags inside parentheses. Line("after.txt", r) gives prefix +
// "after.txt(@@r" + r + "@@k)". The last test relies on both tags being present.
std::wstring Line(const std::wstring& name, const std::wstring& reason) {
    return L"에러 발생: " + name + L"(@@r" + reason + L"@@k)";
}

// The entries of a sample whose data is encrypted: every file with content.
std::vector<std::wstring> FilesWithContent(const std::vector<test::ManifestEntry>& entries) {
    std::vector<std::wstring> names;
    for (const test::ManifestEntry& entry : entries) {
        if (!entry.folder && entry.size > 0) {
            // Manifest names are UTF-8 with forward slashes; u8path decodes them, and the slashes
            // become backslashes to match the names in the error text.
            std::wstring name = test::fs::u8path(entry.name).wstring();
            std::replace(name.begin(), name.end(), L'/', L'\\');
            names.push_back(name);
        }
    }
    return names;
}

// Waits until the progress dialog shows the big entry decoding, then returns the dialog.
HWND WaitForBigEntry(const std::wstring& archivePath) {
    HWND progress = test::WaitForDialog(ProgressTitle(archivePath));
    if (progress == nullptr) {
        return nullptr;
    }
    // The message item shows the entry being worked on. The WaitUntil result is not checked, so
    // the handle comes back after the 20 second timeout as well.
    test::WaitUntil([&] { return test::ItemText(progress, IDC_PROGRESS_MESSAGE) == L"big.bin"; },
                    20000);
    return progress;
}

// Each case sets its code page before Open, extracts into a fresh scratch folder, and compares the
// tree with the manifest entry named after the archive. An empty string from CompareWithManifest
// means no difference was found.
TEST(ExtractionJob, KoreanSamplesExtractWholeAndTheJobSucceeds) {
    struct SCase {
        const wchar_t* format;
        const char* archive;
        int codePage;
    };
    const SCase cases[] = {
        {L"alz", "alkegi_store_10files_korean_dirs.alz", 949},
        {L"egg", "octo_bzip2+deflate_10files_korean_dirs.egg", 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.archive);
        // The sample sits in the folder named by its format; the UTF-8 file name is decoded with
        // u8path.
        std::wstring path =
            test::Sample(std::wstring(c.format) + L"\\" + test::fs::u8path(c.archive).wstring());
        CVekArchive archive;
        archive.SetCodePage(c.codePage);
        ASSERT_EQ(archive.Open(path.c_str(), nullptr), 1);
        test::ScratchFolder out;
        bool titled = false;
        SJob job = RunJob(archive, out.Wide(),
                          [&] { titled = test::WaitForDialog(ProgressTitle(path)) != nullptr; });
        EXPECT_TRUE(titled);
        EXPECT_EQ(job.result, IDOK);
        EXPECT_EQ(job.errorText, L"");
        EXPECT_EQ(test::CompareWithManifest(out.Path(), test::ReadManifest(c.format)[c.archive]),
                  "");
    }
}

TEST(ExtractionJob, EncryptedArchiveAsksForThePassword) {
    const char* kArchive = "alkegi_zipcrypto_deflate_10files_korean_dirs.alz";
    const std::wstring path = test::Sample(L"alz\\" + test::fs::u8path(kArchive).wstring());
    const std::vector<test::ManifestEntry> manifest = test::ReadManifest(L"alz")[kArchive];
    struct SCase {
        const wchar_t* typed;  // null: the user cancels the password dialog
        int hidePassword;
        const wchar_t* reason;  // null: the job succeeds
    };
    // Cases: the right password with typing hidden, a wrong one shown plainly, and a cancelled
    // prompt that is expected to report the same reason as a wrong password.
    const SCase cases[] = {
        {L"test1234", 1, nullptr},
        {L"wrong", 0, L"잘못된 암호"},
        {nullptr, 1, L"잘못된 암호"},
    };
    const int32_t savedHide = GetSettings().bHidePassword;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.typed != nullptr ? c.typed : L"(cancelled)");
        GetSettings().bHidePassword = c.hidePassword;
        CVekArchive archive;
        archive.SetCodePage(949);
        ASSERT_EQ(archive.Open(path.c_str(), nullptr), 1);
        ASSERT_EQ(archive.IsEncrypted(), 1);
        test::ScratchFolder out;
        wchar_t shownAs = L'?';
        bool ownedByProgress = false;
        SJob job = RunJob(archive, out.Wide(), [&] {
            HWND ask = test::WaitForDialog(L"암호 입력");
            if (ask == nullptr) {
                return;
            }
            HWND owner = ::GetWindow(ask, GW_OWNER);
            // The prompt counts as owned by the progress dialog when its owner window has the
            // progress dialog's close button.
            ownedByProgress = owner != nullptr && ::GetDlgItem(owner, IDC_PROGRESS_CLOSE);
            shownAs = static_cast<wchar_t>(
                ::SendMessageW(::GetDlgItem(ask, IDC_PASSWORD_EDIT), EM_GETPASSWORDCHAR, 0, 0));
            if (c.typed == nullptr) {
                test::Click(ask, IDCANCEL);
                return;
            }
            test::SetItemText(ask, IDC_PASSWORD_EDIT, c.typed);
            test::Click(ask, IDOK);
        });
        EXPECT_TRUE(ownedByProgress);
        EXPECT_EQ(shownAs, c.hidePassword ? L'*' : L'\0');
        if (c.reason == nullptr) {
            EXPECT_EQ(job.result, IDOK);
            EXPECT_EQ(job.errorText, L"");
            EXPECT_EQ(test::CompareWithManifest(out.Path(), manifest), "");
            continue;
        }
        // One line for each encrypted entry; the other entries are written.
        EXPECT_EQ(job.result, IDCANCEL);
        std::vector<std::wstring> expected;
        for (const std::wstring& name : FilesWithContent(manifest)) {
            expected.push_back(Line(name, c.reason));
        }
        // Both lists are sorted before comparing, so the order in which entries fail is not part
        // of the check.
        std::vector<std::wstring> lines = Lines(job.errorText);
        std::sort(expected.begin(), expected.end());
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, expected);
        EXPECT_TRUE(test::fs::exists(out.Native(L"empty.txt")));
    }
    GetSettings().bHidePassword = savedHide;
}

TEST(ExtractionJob, ATypedPasswordServesOneJobAndAKnownOneIsNotAskedFor) {
    const std::wstring path = test::Sample(
        L"alz\\" + test::fs::u8path("alkegi_zipcrypto_deflate_10files_korean_dirs.alz").wstring());
    CVekArchive archive;
    archive.SetCodePage(949);
    ASSERT_EQ(archive.Open(path.c_str(), nullptr), 1);

    test::ScratchFolder first;
    SJob typed = RunJob(archive, first.Wide(), [] {
        HWND ask = test::WaitForDialog(L"암호 입력");
        if (ask != nullptr) {
            test::SetItemText(ask, IDC_PASSWORD_EDIT, L"test1234");
            test::Click(ask, IDOK);
        }
    });
    // The typed password must serve this whole job without further prompts beyond the one
    // answered.
    EXPECT_EQ(typed.result, IDOK);

    // The same archive again: the typed password is gone, so cancelling the question leaves
    // the encrypted entries unwritten.
    test::ScratchFolder second;
    SJob forgotten = RunJob(archive, second.Wide(), [] {
        HWND ask = test::WaitForDialog(L"암호 입력");
        if (ask != nullptr) {
            test::Click(ask, IDCANCEL);
        }
    });
    EXPECT_EQ(forgotten.result, IDCANCEL);
    // hello.txt is an encrypted entry, so with the prompt cancelled it must not appear.
    EXPECT_FALSE(test::fs::exists(second.Native(L"hello.txt")));

    // The list view's own password: no question at all.
    test::ScratchFolder third;
    bool asked = false;
    SJobOptions known;
    known.password = L"test1234";
    SJob given = RunJob(
        archive, third.Wide(),
        [&] {
            test::WaitUntil(
                [&] {
                    // asked latches once the prompt has been seen. The wait stops at the first
                    // sighting of either the prompt or the progress dialog, or after 15 seconds.
                    asked = asked || test::FindDialogByPrefix(L"암호 입력") != nullptr;
                    return asked || test::FindDialogByPrefix(ProgressTitle(path)) != nullptr;
                },
                15000);
        },
        known);
    EXPECT_FALSE(asked);
    EXPECT_EQ(given.result, IDOK);
    EXPECT_TRUE(test::fs::exists(third.Native(L"hello.txt")));
}

TEST(ExtractionJob, CloseDuringALargeEntryStopsTheJobAndKeepsOnlyFinishedFiles) {
    // Judging by the checks below, big.zip holds first.txt, then big.bin, then after.txt.
    const std::wstring path = test::Fixture(L"job\\big.zip");
    CVekArchive archive;
    ASSERT_EQ(archive.Open(path.c_str(), nullptr), 1);
    test::ScratchFolder out;
    std::wstring percent;
    std::wstring title;
    SJob job = RunJob(archive, out.Wide(), [&] {
        HWND progress = WaitForBigEntry(path);
        if (progress == nullptr) {
            return;
        }
        title = test::WindowText(progress);
        // The bar of the entry before may still show 100 % for a moment.
        test::WaitUntil(
            [&] {
                percent = test::ItemText(progress, IDC_PROGRESS_CURRENT_PERCENT);
                return percent != L"0 %" && percent != L"100 %";
            },
            20000);
        // Escape and Enter do not end a running job, whether as keys or as their commands;
        // the focused "닫기" pressed with the space bar does.
        HWND close = ::GetDlgItem(progress, IDC_PROGRESS_CLOSE);
        EXPECT_EQ(test::FocusOf(progress), close);
        test::PressKey(close, VK_ESCAPE);
        test::PressKey(close, VK_RETURN);
        test::Click(progress, IDCANCEL);
        test::Click(progress, IDOK);
        // The job's loop handles them within 50 ms.
        ::Sleep(150);
        EXPECT_TRUE(::IsWindowVisible(progress));
        test::PressKey(close, VK_SPACE);
    });
    EXPECT_EQ(title, L"압축 풀기: big.zip");
    EXPECT_NE(percent, L"0 %");
    EXPECT_NE(percent, L"100 %");
    EXPECT_EQ(job.result, IDCANCEL);
    // The finished entry stays; the stopped one leaves nothing behind, and none after it is
    // written.
    EXPECT_EQ(test::ListTree(out.Path()), std::set<std::string>{"first.txt"});
    std::vector<std::wstring> lines = Lines(job.errorText);
    // after.txt must be reported as stopped by the user; on failure the whole error text is
    // printed as UTF-8.
    EXPECT_NE(std::find(lines.begin(), lines.end(), Line(L"after.txt", L"사용자 중지")),
              lines.end())
        << Utf8(job.errorText);
}

TEST(ExtractionJob, TheDialogAnswersWhileALargeEntryDecodes) {
    const std::wstring path = test::Fixture(L"job\\big.zip");
    CVekArchive archive;
    ASSERT_EQ(archive.Open(path.c_str(), nullptr), 1);
    test::ScratchFolder out;
    DWORD longest = 0;
    int answered = 0;
    SJob job = RunJob(archive, out.Wide(), [&] {
        HWND progress = WaitForBigEntry(path);
        if (progress == nullptr) {
            return;
        }
        // A second of decoding, asking the dialog's thread to answer every 20 ms.
        DWORD start = ::GetTickCount();
        // The loop ends after one second, or as soon as the message moves on from big.bin.
        while (::GetTickCount() - start < 1000 &&
               test::ItemText(progress, IDC_PROGRESS_MESSAGE) == L"big.bin") {
            DWORD sent = ::GetTickCount();
            DWORD_PTR ignored = 0;
            // WM_NULL only returns once the dialog's thread has processed it, so the round trip
            // measures how long that thread goes without pumping messages. The 10 second timeout
            // bounds a stuck thread.
            if (::SendMessageTimeoutW(progress, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &ignored)) {
                ++answered;
            }
            // GetTickCount differences are unsigned, so they stay correct across a wraparound of
            // the counter.
            longest = std::max(longest, ::GetTickCount() - sent);
            ::Sleep(20);
        }
        test::Click(progress, IDC_PROGRESS_CLOSE);
    });
    EXPECT_EQ(job.result, IDCANCEL);
    // A second of 20 ms rounds should give far more than five answers; fewer means the thread
    // blocked for most of the run.
    EXPECT_GE(answered, 5);
    // The wait loop pumps every 50 ms; a dialog that waited for the decoder would take seconds.
    EXPECT_LT(longest, 500u);
}

TEST(ExtractionJob, AVolumeTheLibraryMovesToNamesTheTitle) {
    // The codec bridge tells the sink on its worker thread; here the driver thread stands in.
    const std::wstring path = test::Fixture(L"job\\big.zip");
    CVekArchive archive;
    ASSERT_EQ(archive.Open(path.c_str(), nullptr), 1);
    test::ScratchFolder out;
    // The dialog is built by hand instead of through RunJob, because the driver must call
    // OnVolumeChange on this object.
    CDlgProgress dialog(nullptr);
    dialog.SetArchive(&archive);
    dialog.SetTarget(out.Wide());
    bool retitled = false;
    INT_PTR result = test::RunModalWithDriver(
        [&] { return dialog.Run(); },
        [&] {
            HWND progress = WaitForBigEntry(path);
            if (progress == nullptr) {
                return;
            }
            dialog.OnVolumeChange(L"Z:\\분할\\set.7z.002");
            retitled = test::WaitUntil(
                [&] { return test::WindowText(progress) == L"압축 풀기: set.7z.002"; }, 5000);
            test::Click(progress, IDC_PROGRESS_CLOSE);
        });
    EXPECT_TRUE(retitled);
    EXPECT_EQ(result, IDCANCEL);
}

// A main window with a child standing in for the list view.
class CMainWindow {
  public:
    // The class is registered for each instance. From the second one on, RegisterClassW fails
    // because the class exists, and CreateWindowExW uses the class already there.
    CMainWindow() {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = ::DefWindowProcW;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"MarloxJobTestMain";
        ::RegisterClassW(&windowClass);
        m_main =
            ::CreateWindowExW(0, L"MarloxJobTestMain", L"main", WS_OVERLAPPEDWINDOW, 100, 100, 500,
                              400, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        m_view = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, m_main,
                                   nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ::ShowWindow(m_main, SW_SHOWNORMAL);
    }
    // Destroying the main window destroys the child view with it.
    ~CMainWindow() { ::DestroyWindow(m_main); }
    HWND Main() const { return m_main; }
    HWND View() const { return m_view; }

  private:
    HWND m_main = nullptr;
    HWND m_view = nullptr;
};

TEST(ExtractionJob, TheDialogBelongsToTheMainWindowUnlessDetached) {
    const std::wstring path = test::Fixture(L"job\\big.zip");
    for (int detached = 0; detached <= 1; ++detached) {
        SCOPED_TRACE(detached);
        CMainWindow window;
        CVekArchive archive;
        ASSERT_EQ(archive.Open(path.c_str(), nullptr), 1);
        test::ScratchFolder out;
        // owner starts at a handle that is neither null nor the main window, so the checks in both
        // branches fail if the driver returns before reading it.
        HWND owner = reinterpret_cast<HWND>(1);
        bool mainEnabled = false;
        bool mainMinimised = false;
        bool dialogMinimised = false;
        SJobOptions options;
        options.parent = window.View();
        options.detached = detached;
        SJob job = RunJob(
            archive, out.Wide(),
            [&] {
                HWND progress = WaitForBigEntry(path);
                if (progress == nullptr) {
                    return;
                }
                owner = ::GetWindow(progress, GW_OWNER);
                mainEnabled = ::IsWindowEnabled(window.Main()) != FALSE;
                DWORD_PTR ignored = 0;
                ::SendMessageTimeoutW(progress, WM_SYSCOMMAND, SC_MINIMIZE, 0, SMTO_BLOCK, 5000,
                                      &ignored);
                mainMinimised = ::IsIconic(window.Main()) != FALSE;
                dialogMinimised = ::IsIconic(progress) != FALSE;
                test::Click(progress, IDC_PROGRESS_CLOSE);
            },
            options);
        EXPECT_EQ(job.result, IDCANCEL);
        if (detached) {
            EXPECT_EQ(owner, nullptr);
            EXPECT_TRUE(mainEnabled);
            EXPECT_FALSE(mainMinimised);
            EXPECT_TRUE(dialogMinimised);
        } else {
            EXPECT_EQ(owner, window.Main());
            // While the attached dialog runs, its owner is disabled; a detached dialog leaves the
            // main window usable.
            EXPECT_FALSE(mainEnabled);
            EXPECT_TRUE(mainMinimised);
        }
    }
}

TEST(ExtractionJob, ARunThatFailsWithoutNamingAnEntryStillFailsAndSaysWhy) {
    // The library refuses a target folder that climbs out with "..\" before it touches any
    // entry, and reports nothing: the list names the archive and the library's code (51).
    const std::wstring path = test::Sample(L"alz\\blurfx_store_1file.alz");
    CVekArchive archive;
    ASSERT_EQ(archive.Open(path.c_str(), nullptr), 1);
    test::ScratchFolder out;
    // The target folder contains ".." components, which the library refuses before extracting
    // anything; the driver has nothing to answer.
    SJob job = RunJob(archive, out.Wide(L"a\\..\\b"), [] {});
    EXPECT_EQ(job.result, IDCANCEL);
    // The archive's own name stands in the entry position, and the library's code 0x33 (51) is the
    // reason.
    EXPECT_EQ(job.errorText, Line(L"blurfx_store_1file.alz", L"(0x33)"));
    EXPECT_TRUE(test::ListTree(out.Path()).empty());
}

TEST(ExtractionJob, TheErrorListShowsEveryLineWithItsReasonInRed) {
    ASSERT_TRUE(LoadRichEditLibrary());
    const std::wstring path = test::Sample(
        L"alz\\" + test::fs::u8path("alkegi_zipcrypto_deflate_10files_korean_dirs.alz").wstring());
    CVekArchive archive;
    archive.SetCodePage(949);
    ASSERT_EQ(archive.Open(path.c_str(), nullptr), 1);
    test::ScratchFolder out;
    SJobOptions wrong;
    wrong.password = L"wrong";
    // Handing the wrong password in directly means no prompt appears, so the driver does nothing.
    SJob job = RunJob(
        archive, out.Wide(), [] {}, wrong);
    ASSERT_EQ(job.result, IDCANCEL);
    const std::vector<std::wstring> lines = Lines(job.errorText);
    // One line for each entry with content, as in the password test.
    ASSERT_EQ(lines.size(), 9u);

    CDlgErrMsg list(job.errorText);
    std::wstring shown;
    std::wstring button;
    bool inFront = false;
    std::vector<std::wstring> notRed;
    CHARRANGE selection = {-1, -1};
    INT_PTR closed = test::RunModalWithDriver(
        [&] { return list.Show(nullptr); },
        [&] {
            HWND box = test::WaitForDialog(L"Marlox");
            if (box == nullptr) {
                return;
            }
            // The list must come to the foreground within 2 seconds.
            inFront = test::WaitUntil([&] { return ::GetForegroundWindow() == box; }, 2000);
            button = test::ItemText(box, IDOK);
            HWND edit = ::FindWindowExW(box, nullptr, L"RichEdit20W", nullptr);
            // Nothing is selected when the list comes up: a selection would paint every line in
            // the selection colour and hide the red.
            ::SendMessageW(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
            shown = test::RichText(edit);
            // Each line's reason, found after its own name, is red and nothing else of it is.
            LONG from = 0;
            for (const std::wstring& line : lines) {
                std::wstring plain = line;
                for (const wchar_t* tag : {L"@@r", L"@@k"}) {
                    // Each line holds both tags because Line built it; the stripped text is what
                    // the rich edit shows.
                    plain.erase(plain.find(tag), 3);
                }
                // The last '(' opens the reason; open is its offset within plain.
                size_t open = plain.rfind(L'(');
                // The search starts after the previous match, so lines are found in order even if
                // one name recurs.
                CHARRANGE at = test::FindText(edit, plain, from);
                if (at.cpMin < 0) {
                    notRed.push_back(plain + L" (missing)");
                    continue;
                }
                // Worked example: plain "X(r)" found at cpMin 10 gives open 1, reasonStart 12 and
                // cpMax 14. The reason range is then 12 to 13, leaving out the ')'.
                LONG reasonStart = at.cpMin + static_cast<LONG>(open) + 1;
                test::SRichFormat reason = test::FormatOfRange(edit, reasonStart, at.cpMax - 1);
                test::SRichFormat before = test::FormatOfRange(edit, at.cpMin, reasonStart);
                // The reason must be uniformly explicit red (not the automatic colour), and the
                // text before it must not be red; only the colour of the text before it is
                // checked.
                if (!reason.uniform || reason.autoColor || reason.color != RGB(255, 0, 0) ||
                    before.color == RGB(255, 0, 0)) {
                    notRed.push_back(plain);
                }
                from = at.cpMax;
            }
            test::Click(box, IDOK);
        });
    EXPECT_EQ(closed, IDOK);
    EXPECT_EQ(button, L"닫기");
    EXPECT_TRUE(inFront);
    EXPECT_EQ(selection.cpMin, selection.cpMax) << "selected up to " << selection.cpMax;
    std::wstring expected;
    for (const std::wstring& line : lines) {
        std::wstring plain = line;
        for (const wchar_t* tag : {L"@@r", L"@@k"}) {
            plain.erase(plain.find(tag), 3);
        }
        // The expected text joins the stripped lines with CRLF, with no break after the last, and
        // is compared with the whole control text.
        expected += (expected.empty() ? L"" : L"\r\n") + plain;
    }
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(notRed.empty()) << Utf8(notRed.empty() ? L"" : notRed.front());
}

}  // namespace
