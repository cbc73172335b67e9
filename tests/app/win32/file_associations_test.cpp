// File associations on the real registry of the test prefix, both roots read back with the wide
// registry functions; the icon library as the shell loads it.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "app/logic/file_associations.h"
#include "app/win32/association_test_support.h"
#include "app/win32/registry_classes.h"

namespace {

using assoctest::kMachineRoot;
using assoctest::kRoots;
using assoctest::kUserRoot;
using assoctest::Value;

const wchar_t kProgram[] = L"C:\\Programs\\Marlox\\Marlox.exe";

TEST(FileAssociationsRegistry, AnotherProgramsAssociationIsKeptAndComesBack) {
    assoctest::CAssociationKeysGuard guard;
    assoctest::SetValue(kUserRoot, L".zip", L"", L"OtherApp.zip");
    CRegistryClasses registry;
    CFileAssociations assoc(&registry, MakeAssocStrings(kProgram));
    EXPECT_FALSE(assoc.IsAssociatedWithUs(L".zip"));
    // Asking created the machine's key, empty.
    EXPECT_TRUE(assoctest::KeyExists(kMachineRoot, L".zip"));
    EXPECT_EQ(Value(kMachineRoot, L".zip"), L"<none>");

    assoc.AssociateExtension(L".zip", L"Marlox File(Zip)", L"1");
    assoc.AssociateExtension(L".zip", L"Marlox File(Zip)", L"1");  // the backup stays the first
    for (const assoctest::SRoot* root : kRoots) {
        SCOPED_TRACE(root->name);
        EXPECT_EQ(Value(*root, L".zip"), L"Marlox.zip");
        EXPECT_EQ(Value(*root, L"Marlox.zip"), L"Marlox File(Zip)");
        EXPECT_EQ(Value(*root, L"Marlox.zip\\DefaultIcon"),
                  L"C:\\Programs\\Marlox\\Glyphset64.dll,1");
        EXPECT_EQ(Value(*root, L"Marlox.zip\\Shell"), L"Open");
        EXPECT_EQ(Value(*root, L"Marlox.zip\\Shell\\Open\\Command"),
                  L"\"C:\\Programs\\Marlox\\Marlox.exe\" \"%1\"");
    }
    EXPECT_EQ(Value(kUserRoot, L".zip", L"Marlox_bak"), L"OtherApp.zip");
    EXPECT_EQ(Value(kMachineRoot, L".zip", L"Marlox_bak"), L"<none>");
    EXPECT_TRUE(assoc.IsAssociatedWithUs(L".zip"));

    assoc.UnassociateExtension(L".zip");
    EXPECT_EQ(Value(kUserRoot, L".zip"), L"OtherApp.zip");
    EXPECT_EQ(Value(kUserRoot, L".zip", L"Marlox_bak"), L"<none>");
    // Nothing was there before us: the key stays, without a default value.
    EXPECT_TRUE(assoctest::KeyExists(kMachineRoot, L".zip"));
    EXPECT_EQ(Value(kMachineRoot, L".zip"), L"<none>");
    for (const assoctest::SRoot* root : kRoots) {
        EXPECT_FALSE(assoctest::KeyExists(*root, L"Marlox.zip")) << root->name;
    }
}

// The open command and the icon reference name the program as it lies on disk, whatever the
// ANSI code page holds; where the code page has every character they go through it as ever.
TEST(FileAssociationsRegistry, ProgramPathsInAndOutsideTheAnsiCodePage) {
    struct SCase {
        const wchar_t* program;
        bool inCodePage;  // 949 under the tests' Korean locale
    };
    const SCase cases[] = {
        {L"C:\\프로그램\\Marlox.exe", true},
        {L"C:\\Programmé\\Marlox.exe", false},  // no é in 949: best fit would give e
        {L"C:\\Chương trình\\Marlox.exe", false},
    };
    assoctest::CAssociationKeysGuard guard;
    CRegistryClasses registry;
    for (const SCase& c : cases) {
        const std::wstring program = c.program;
        EXPECT_EQ(ConvertsExactlyToAnsi(program), c.inCodePage) << program;
        CFileAssociations assoc(&registry, MakeAssocStrings(program));
        assoc.AssociateExtension(L".lzh", L"Marlox File(Lzh)", L"3");
        const std::wstring folder = program.substr(0, program.rfind(L'\\') + 1);
        for (const assoctest::SRoot* root : kRoots) {
            EXPECT_EQ(Value(*root, L"Marlox.lzh\\Shell\\Open\\Command"),
                      L"\"" + program + L"\" \"%1\"")
                << root->name;
            EXPECT_EQ(Value(*root, L"Marlox.lzh\\DefaultIcon"), folder + L"Glyphset64.dll,3")
                << root->name;
        }
        assoc.UnassociateExtension(L".lzh");
    }
}

TEST(FileAssociationsRegistry, DeleteKeyTreeTakesEveryLevel) {
    assoctest::CAssociationKeysGuard guard;
    assoctest::SetValue(kUserRoot, L"Marlox.cab\\Shell\\Open\\Command", L"", L"x");
    assoctest::SetValue(kUserRoot, L"Marlox.cab\\Shell\\Print\\Command", L"", L"y");
    assoctest::SetValue(kUserRoot, L"Marlox.cab\\DefaultIcon", L"", L"z");
    DeleteKeyTree(HKEY_CURRENT_USER, L"Software\\Classes\\Marlox.cab");
    EXPECT_FALSE(assoctest::KeyExists(kUserRoot, L"Marlox.cab"));
    EXPECT_TRUE(assoctest::KeyExists(kUserRoot, L""));
    // A key that is not there is no failure.
    DeleteKeyTree(HKEY_CURRENT_USER, L"Software\\Classes\\Marlox.cab");
}

// Glyphset64.dll as the shell reads an association's icon reference: eleven icons by index, at
// the two sizes Explorer shows, each one its own.
TEST(Glyphset, ElevenIconsByIndexAtBothSizes) {
    const std::wstring library = assoctest::InstallFolder() + L"Glyphset64.dll";
    ASSERT_EQ(::ExtractIconExW(library.c_str(), -1, nullptr, nullptr, 0), 11u);
    HDC screen = ::GetDC(nullptr);
    std::vector<std::vector<DWORD>> seen;
    for (int index = 0; index < 11; ++index) {
        HICON large = nullptr;
        HICON small = nullptr;
        ASSERT_EQ(::ExtractIconExW(library.c_str(), index, &large, &small, 1), 2u) << index;
        for (HICON icon : {large, small}) {
            ICONINFO info = {};
            ASSERT_TRUE(::GetIconInfo(icon, &info)) << index;
            BITMAP bitmap = {};
            ::GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
            const int size = icon == large ? 32 : 16;
            EXPECT_EQ(bitmap.bmWidth, size) << index;
            EXPECT_EQ(bitmap.bmHeight, size) << index;
            // The pixels, to tell the icons apart.
            BITMAPINFO format = {};
            format.bmiHeader.biSize = sizeof(format.bmiHeader);
            format.bmiHeader.biWidth = size;
            format.bmiHeader.biHeight = -size;
            format.bmiHeader.biPlanes = 1;
            format.bmiHeader.biBitCount = 32;
            std::vector<DWORD> pixels(static_cast<size_t>(size) * size);
            EXPECT_EQ(
                ::GetDIBits(screen, info.hbmColor, 0, size, pixels.data(), &format, DIB_RGB_COLORS),
                size)
                << index;
            seen.push_back(pixels);
            ::DeleteObject(info.hbmColor);
            ::DeleteObject(info.hbmMask);
            ::DestroyIcon(icon);
        }
    }
    ::ReleaseDC(nullptr, screen);
    for (size_t a = 0; a < seen.size(); ++a) {
        for (size_t b = a + 1; b < seen.size(); ++b) {
            EXPECT_NE(seen[a], seen[b]) << "images " << a << " and " << b;
        }
    }

    // Each icon has an image drawn for each of the two sizes, not one image that the system
    // shrinks or blows up (Wine's ExtractIconEx shrinks the large one for the small icon, so
    // the images are looked up as Windows picks them).
    HMODULE module = ::LoadLibraryExW(library.c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    std::vector<LPWSTR> groups;
    ::EnumResourceNamesW(
        module, RT_GROUP_ICON,
        [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) -> BOOL {
            // The icon groups have numeric names here: the name is the number itself.
            reinterpret_cast<std::vector<LPWSTR>*>(param)->push_back(name);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&groups));
    ASSERT_EQ(groups.size(), 11u);
    for (size_t index = 0; index < groups.size(); ++index) {
        ASSERT_TRUE(IS_INTRESOURCE(groups[index]));
        HRSRC group = ::FindResourceW(module, groups[index], RT_GROUP_ICON);
        auto* directory = static_cast<BYTE*>(::LockResource(::LoadResource(module, group)));
        ASSERT_NE(directory, nullptr);
        for (int size : {16, 32}) {
            int id = ::LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
            HRSRC image = ::FindResourceW(module, MAKEINTRESOURCEW(id), RT_ICON);
            auto* header =
                static_cast<const BITMAPINFOHEADER*>(::LockResource(::LoadResource(module, image)));
            ASSERT_NE(header, nullptr) << index;
            EXPECT_EQ(header->biWidth, size) << index;
            EXPECT_EQ(header->biBitCount, 32) << index;
        }
    }
    ::FreeLibrary(module);
}

}  // namespace
