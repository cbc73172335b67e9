// RAR archives made at build time by the format's own archiver (Debian's rar), extracted through
// the codec library with the RAR codec module from its Codecs folder: Debian's Rar.so on Linux,
// the Rar.dll the build compiles on Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/core/archive.h"
#include "archive/core/errors.h"
#include "archive/core/format_detection.h"
#include "archive/core/text_conversion.h"
#include "archive/formats/sevenzip/codec_library.h"
#include "archive/formats/sevenzip/sevenzip_extractor.h"
#include "archive/platform/codepage.h"
#include "support/scratch.h"
#include "support/test_extractor.h"

namespace test {
namespace {

const wchar_t kPassword[] = L"\uD55C\uAE00\uC554\uD638";  // 한글암호

std::wstring Rar(const std::wstring& name) {
    return Fixture(L"rar\\" + name);
}

// The codec library the bridge loads and the RAR module beside it, when there are both.
struct Codecs {
    std::wstring library;
    std::wstring module;
};

Codecs FindCodecs() {
    Codecs found;
    sevenzip::CCodecLibrary library;
    if (!library.Load()) {
        return found;
    }
    found.library = library.Path();
    for (const std::wstring& path : library.ModulePaths()) {
        std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
        if (name == L"Rar.so" || name == L"Rar.dll") {
            found.module = path;
        }
    }
    return found;
}

// Linux always has the module (scripts/setup installs p7zip-rar); the Windows build has it
// when Rar.dll could be compiled.
#ifdef _WIN32
#define REQUIRE_RAR_MODULE()                                                               \
    do {                                                                                   \
        if (FindCodecs().module.empty()) {                                                 \
            GTEST_SKIP() << "no 7z.dll with Codecs\\Rar.dll beside the test program (the " \
                            "build could not make them)";                                  \
        }                                                                                  \
    } while (0)
#else
#define REQUIRE_RAR_MODULE() ASSERT_FALSE(FindCodecs().module.empty()) << "no Codecs/Rar.so"
#endif

// The password as the host hands it over: in the thread's ANSI code page (949 under Wine, the
// locale's UTF-8 on Linux).
std::string Narrow(const wchar_t* password) {
    char* narrow = ToMultiByteString(password, vek::platform::VEK_CP_ACP);
    std::string bytes = narrow != nullptr ? narrow : "";
    delete[] narrow;
    return bytes;
}

struct RarRun {
    int opened = 0;
    unsigned openError = 0;
    int type = 0;
    int encrypted = 0;
    int listed = 0;
    unsigned extractorError = 0;
    int extracted = -1;
    std::vector<int> errors;
};

RarRun Extract(const std::wstring& path, const ScratchFolder& target, const wchar_t* password) {
    RarRun run;
    CVekArchive archive;
    std::string narrow = password != nullptr ? Narrow(password) : std::string();
    run.opened = archive.Open(path.c_str(), password != nullptr ? narrow.c_str() : nullptr);
    run.openError = archive.GetLastErrorCode();
    if (!run.opened) {
        return run;
    }
    run.type = archive.GetType();
    run.encrypted = archive.IsEncrypted();
    run.listed = archive.GetExtractor()->GetEntryList()->count;
    run.extractorError = archive.GetExtractor()->GetLastErrorCode();
    CVekRef<IVekProgress> sink(new RecordingSink());
    archive.GetExtractor()->SetProgressSink(sink.Get());
    run.extracted = archive.ExtractSelection(target.Wide().c_str());
    run.errors = static_cast<RecordingSink*>(sink.Get())->Errors();
    archive.GetExtractor()->SetProgressSink(nullptr);
    return run;
}

TEST(Rar, EveryKindExtractsByteForByte) {
    REQUIRE_RAR_MODULE();
    struct Case {
        const wchar_t* archive;
        const wchar_t* password;
    };
    const Case cases[] = {
        {L"stored.rar", nullptr},
        {L"compressed.rar", nullptr},
        {L"best.rar", nullptr},
        {L"solid.rar", nullptr},
        {L"volumes.part01.rar", nullptr},
        // The archiver's Linux self-extractor: an ELF program with the archive behind it.
        {L"selfextract.sfx", nullptr},
        {L"password.rar", kPassword},
        {L"names.rar", kPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.archive)));
        ScratchFolder target;
        RarRun run = Extract(Rar(c.archive), target, c.password);
        ASSERT_EQ(run.opened, 1) << run.openError;
        EXPECT_EQ(run.type, VEK_FORMAT_RAR);
        EXPECT_EQ(run.listed, 7);
        EXPECT_EQ(run.encrypted, c.password != nullptr ? 1 : 0);
        EXPECT_EQ(run.extracted, 1);
        EXPECT_TRUE(run.errors.empty()) << testing::PrintToString(run.errors);
        EXPECT_EQ(CompareTrees(FixtureNative(L"rar\\src"), target.Path()), "");
    }
}

TEST(Rar, WrongPasswordsFailCleanly) {
    REQUIRE_RAR_MODULE();
    // Encrypted data: every entry fails as a wrong password and nothing is written.
    {
        ScratchFolder target;
        RarRun run = Extract(Rar(L"password.rar"), target, L"\uD55C\uAE00");
        ASSERT_EQ(run.opened, 1);
        EXPECT_EQ(run.encrypted, 1);
        EXPECT_EQ(run.extracted, 0);
        ASSERT_FALSE(run.errors.empty());
        for (int code : run.errors) {
            EXPECT_EQ(code, VEKERR_WRONG_PASSWORD);
        }
        for (const std::string& name : ListTree(target.Path())) {
            EXPECT_EQ(name.back(), '/') << name;
        }
    }
    // Encrypted names: without the password nothing is listed and the host is to ask; with a
    // wrong one the same, and the reason is the password.
    for (const wchar_t* password : {static_cast<const wchar_t*>(nullptr), L"wrong"}) {
        ScratchFolder target;
        RarRun run = Extract(Rar(L"names.rar"), target, password);
        ASSERT_EQ(run.opened, 1);
        EXPECT_EQ(run.encrypted, 1);
        EXPECT_EQ(run.listed, 0);
        EXPECT_EQ(run.extractorError, password != nullptr ? VEKERR_WRONG_PASSWORD : 0u);
        EXPECT_TRUE(ListTree(target.Path()).empty());
    }
}

// The modules are the ones beside the codec library the bridge uses: a copy of the library in
// a folder of its own decodes no compressed RAR entry (each fails as an unknown method, the
// stored one comes out), and decodes them all once the module is in its Codecs folder. A file
// there that is no module is passed over.
TEST(Rar, ModulesComeFromBesideTheLibrary) {
    REQUIRE_RAR_MODULE();
    Codecs codecs = FindCodecs();
    // Both are plain ASCII paths as the system spells them.
    auto native = [](const std::wstring& path) { return fs::path(path); };
    ScratchFolder folder;
    const std::wstring suffix = codecs.library.substr(codecs.library.rfind(L'.'));
    fs::copy_file(native(codecs.library), folder.Native(L"codec" + suffix));
    fs::create_directories(folder.Native(L"Codecs"));
    WriteFileBytes(folder.Native(L"Codecs\\notes" + suffix), "not a library");
    // As the system spells it: the Linux loader takes '/' only.
    const std::wstring library = folder.Native(L"codec" + suffix).wstring();

    const SVekGuid rar = sevenzip::kFormatRar;
    auto run = [&](const ScratchFolder& target, std::vector<int>& errors) {
        CVek7Zip bridge(&rar, library.c_str());
        EXPECT_EQ(bridge.OpenFile(Rar(L"compressed.rar").c_str()), 1);
        CVekRef<IVekProgress> sink(new RecordingSink());
        bridge.SetProgressSink(sink.Get());
        int result = bridge.ExtractAllItemsTo(target.Wide().c_str());
        errors = static_cast<RecordingSink*>(sink.Get())->Errors();
        bridge.SetProgressSink(nullptr);
        return result;
    };
    {
        ScratchFolder target;
        std::vector<int> errors;
        EXPECT_EQ(run(target, errors), 0);
        // The compressed files fail; the small ones the archiver stored come out.
        ASSERT_FALSE(errors.empty());
        for (int code : errors) {
            EXPECT_EQ(code, VEKERR_UNSUPPORTED_METHOD);
        }
        EXPECT_TRUE(fs::exists(target.Path() / "empty.txt"));
        EXPECT_FALSE(fs::exists(target.Path() / "a.txt"));
    }
    fs::copy_file(
        native(codecs.module),
        folder.Native(L"Codecs\\" + codecs.module.substr(codecs.module.find_last_of(L"\\/") + 1)));
    {
        ScratchFolder target;
        std::vector<int> errors;
        EXPECT_EQ(run(target, errors), 1);
        EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
        EXPECT_EQ(CompareTrees(FixtureNative(L"rar\\src"), target.Path()), "");
    }
}

#ifdef MARLOX_INSTALL_DIR
// The install folder as a user gets it: 7z.dll beside Marlox.exe, Rar.dll in its Codecs folder.
TEST(Rar, TheInstallFolderExtractsRar) {
    std::wstring folder = MARLOX_INSTALL_DIR;
    std::replace(folder.begin(), folder.end(), L'/', L'\\');
    if (!fs::exists(fs::path(folder + L"\\Codecs\\Rar.dll"))) {
        GTEST_SKIP() << "the build made no Codecs\\Rar.dll for the install folder";
    }
    const SVekGuid rar = sevenzip::kFormatRar;
    CVek7Zip bridge(&rar, (folder + L"\\7z.dll").c_str());
    ASSERT_EQ(bridge.OpenFile(Rar(L"solid.rar").c_str()), 1);
    ScratchFolder target;
    EXPECT_EQ(bridge.ExtractAllItemsTo(target.Wide().c_str()), 1);
    EXPECT_EQ(CompareTrees(FixtureNative(L"rar\\src"), target.Path()), "");
}
#endif

}  // namespace
}  // namespace test
