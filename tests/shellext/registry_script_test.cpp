// The registration script's parser: the key tree, flags, values and the module path.
#include <gtest/gtest.h>

#include <string>

#include "shellext/registry_script.h"

namespace {

// The script covers CRLF line breaks with tab indenting for the CLSID branch, and a single-line
// nesting of three NoRemove keys under * for the handler branch. Both branches name the same class
// id as text, once as a key name and once as a quoted default value.
const wchar_t kScript[] =
    L"HKCR\r\n{\r\n"
    L"\tNoRemove CLSID\r\n\t{\r\n"
    L"\t\tForceRemove {5397C38F-7884-46C5-B635-69B2177E02C4} = s 'CMXContext Class'\r\n\t\t{\r\n"
    L"\t\t\tInprocServer32 = s '%MODULE%'\r\n\t\t\t{\r\n"
    L"\t\t\t\tval ThreadingModel = s 'Apartment'\r\n\t\t\t}\r\n\t\t}\r\n\t}\r\n"
    L"\tNoRemove * { NoRemove ShellEx { NoRemove ContextMenuHandlers {\r\n"
    L"\t\tForceRemove MXContext = s '{5397C38F-7884-46C5-B635-69B2177E02C4}' } } }\r\n"
    L"}\r\n";

// Every ASSERT guards an index used by the lines after it, so a tree of the wrong shape stops the
// test rather than reading out of range.
TEST(RegistryScript, ParsesKeysFlagsAndValues) {
    RegistryScript script;
    std::wstring error;
    // The replacement for MODULE holds a blank and an apostrophe, so the substituted text would
    // end a quoted string early if it were pasted into the script before parsing.
    ASSERT_TRUE(
        ParseRegistryScript(kScript, {{L"MODULE", L"C:\\it's here\\MXShell64.dll"}}, script, error))
        << std::string(error.begin(), error.end());
    ASSERT_EQ(script.roots.size(), 1u);
    EXPECT_EQ(script.roots[0].name, L"HKCR");
    // Children keep script order, so index 0 is CLSID and index 1 is *.
    ASSERT_EQ(script.roots[0].children.size(), 2u);

    const RegistryScriptKey& clsid = script.roots[0].children[0];
    EXPECT_EQ(clsid.flag, KeyFlag::NoRemove);
    EXPECT_FALSE(clsid.hasDefault);
    ASSERT_EQ(clsid.children.size(), 1u);
    const RegistryScriptKey& cls = clsid.children[0];
    EXPECT_EQ(cls.name, L"{5397C38F-7884-46C5-B635-69B2177E02C4}");
    EXPECT_EQ(cls.flag, KeyFlag::ForceRemove);
    EXPECT_EQ(cls.defaultValue, L"CMXContext Class");
    ASSERT_EQ(cls.children.size(), 1u);
    const RegistryScriptKey& server = cls.children[0];
    EXPECT_EQ(server.flag, KeyFlag::None);
    // The module path is put in as it is, quote and all.
    EXPECT_EQ(server.defaultValue, L"C:\\it's here\\MXShell64.dll");
    ASSERT_EQ(server.values.size(), 1u);
    EXPECT_EQ(server.values[0].first, L"ThreadingModel");
    EXPECT_EQ(server.values[0].second, L"Apartment");

    const RegistryScriptKey& star = script.roots[0].children[1];
    EXPECT_EQ(star.name, L"*");
    // Each of the three single-line NoRemove levels has just one child, so the handler is reached
    // through index 0 at every level.
    const RegistryScriptKey& handler = star.children[0].children[0].children[0];
    EXPECT_EQ(handler.name, L"MXContext");
    EXPECT_EQ(handler.flag, KeyFlag::ForceRemove);
    EXPECT_EQ(handler.defaultValue, L"{5397C38F-7884-46C5-B635-69B2177E02C4}");
}

// Each refused script has one defect: an unterminated quote, the d value type, a missing closing
// brace, a value with no key name, and a flag with no key after it.
TEST(RegistryScript, MalformedScriptsAreRefused) {
    const wchar_t* bad[] = {
        L"HKCR { NoRemove CLSID { x = s 'unterminated } }",
        L"HKCR { NoRemove CLSID { x = d '1' } }",
        L"HKCR { NoRemove CLSID { x = s 'v' }",
        L"HKCR { = s 'v' }",
        L"HKCR NoRemove",
    };
    for (const wchar_t* text : bad) {
        RegistryScript script;
        std::wstring error;
        EXPECT_FALSE(ParseRegistryScript(text, {}, script, error)) << text;
        EXPECT_FALSE(error.empty());
        // A refused script leaves no partial tree behind.
        EXPECT_TRUE(script.roots.empty());
    }
}

}  // namespace
