// The INI files beside the program and the language texts read from them.
#include <gtest/gtest.h>

#include <string>

#include "app/logic/ini_document.h"
#include "app/logic/language_pack.h"
#include "support/scratch.h"

namespace test {
namespace {

// UTF-16LE bytes of text, with the FF FE signature; characters past U+FFFF as surrogate pairs.
std::string Utf16LeFile(const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    auto unit = [&bytes](uint32_t u) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    };
    for (wchar_t c : text) {
        uint32_t u = static_cast<uint32_t>(c);
        if (u > 0xFFFF) {
            unit(0xD800 + ((u - 0x10000) >> 10));
            unit(0xDC00 + ((u - 0x10000) & 0x3FF));
        } else {
            unit(u);
        }
    }
    return bytes;
}

IniDocument ParseText(const std::string& bytes, int codePage = 0) {
    IniDocument document;
    document.SetCodePage(codePage);
    document.Parse(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    return document;
}

TEST(IniDocument, LineGrammar) {
    const std::string file =
        "orphan = before any header\n"
        "[TEXT]\n"
        "TEXT_APP_NAME = Marlox ; comment\n"
        "QUOTED = \"a;b\"\n"
        "SPACED = \" x \" ; the quotes keep the blanks\n"
        "OPEN = \"runs to the end ; of the line\n"
        "\"  Key = with blanks \" = inner\n"
        "\t  TRIMMED\t=\t  value  \t\n"
        "; COMMENTED = no\n"
        "LONELY\n"
        "LONELY = second\n"
        "FIRST = one\n"
        "FIRST = two\n"
        "CR = a\rb\r\n"
        "EMPTY =\n"
        "\"UNCLOSED = no\n"
        " = no key\n"
        "\"\" = empty quoted key\n"
        "\"QKEY\" junk = no\n"
        "[ other ]\n"
        "K = in other\n"
        "[]\n"
        "LOST = after an empty header\n"
        "[text]\n"
        "LATER = the section goes on\n";
    IniDocument document = ParseText(file);
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    };
    const Case cases[] = {
        {L"TEXT", L"TEXT_APP_NAME", L"Marlox"},
        {L"text", L"text_app_name", L"Marlox"},  // A to Z in any case
        {L"TEXT", L"QUOTED", L"a;b"},
        {L"TEXT", L"SPACED", L" x "},
        {L"TEXT", L"OPEN", L"runs to the end ; of the line"},
        {L"TEXT", L"  Key = with blanks ", L"inner"},
        {L"TEXT", L"TRIMMED", L"value"},
        {L"TEXT", L"; COMMENTED", L""},
        {L"TEXT", L"LONELY", L""},  // a bare key line counts: the later value does not win
        {L"TEXT", L"FIRST", L"one"},
        {L"TEXT", L"CR", L"ab"},
        {L"TEXT", L"\"UNCLOSED", L""},
        {L"TEXT", L"", L""},  // neither " = no key" nor the empty quoted key
        {L"TEXT", L"QKEY", L""},
        {L"TEXT", L"LATER", L"the section goes on"},
        {L"other", L"K", L"in other"},
        {L"OTHER", L"LOST", L""},
        {L"TEXT", L"LOST", L""},
        {L"TEXT", L"orphan", L""},
        {L"missing", L"TEXT_APP_NAME", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(document.GetValue(c.section, c.key), c.value)
            << "[" << c.section << "] " << c.key;
    }
    // A bare line really is a key: were it skipped, the second LONELY line would answer.
    EXPECT_EQ(ParseText("[S]\nLONELY = second\n").GetValue(L"S", L"LONELY"), L"second");
}

TEST(IniDocument, EncodingsGiveTheSameTexts) {
    const std::wstring text = L"[Text]\r\nNAME = 마록스 에러\r\nEMOJI = \U0001F600!\r\n";
    IniDocument unicode = ParseText(Utf16LeFile(text));
    EXPECT_EQ(unicode.GetValue(L"TEXT", L"NAME"), L"마록스 에러");
    EXPECT_EQ(unicode.GetValue(L"TEXT", L"EMOJI"), L"\U0001F600!");

    // The same file in code page 949; the bytes stop at the first zero.
    const std::string ansi = "[Text]\r\nNAME = \xB8\xB6\xB7\xCF\xBD\xBA \xBF\xA1\xB7\xAF\r\n" +
                             std::string(1, '\0') + "AFTER = zero\r\n";
    IniDocument korean = ParseText(ansi, 949);
    EXPECT_EQ(korean.GetValue(L"TEXT", L"NAME"), L"마록스 에러");
    EXPECT_EQ(korean.GetValue(L"TEXT", L"AFTER"), L"");

    // ASCII reads alike in the system's code page.
    EXPECT_EQ(ParseText("[A]\nk=v").GetValue(L"A", L"k"), L"v");
    // Too short to hold anything, or only the signature.
    EXPECT_EQ(ParseText("k").GetValue(L"A", L"k"), L"");
    EXPECT_EQ(ParseText("\xFF\xFE").GetValue(L"A", L"k"), L"");
    // A lone surrogate and an odd last byte do not break the rest.
    std::string odd = Utf16LeFile(L"[A]\nk=v") + std::string("\x00\xD8x", 3);
    // Windows keeps the unit as it is; UTF-32 has no place for it.
    const wchar_t lone = static_cast<wchar_t>(sizeof(wchar_t) == 2 ? 0xD800 : 0xFFFD);
    EXPECT_EQ(ParseText(odd).GetValue(L"A", L"k"), std::wstring(L"v") + lone);
}

TEST(IniDocument, LoadReadsFilesUpToTheSizeLimit) {
    ScratchFolder folder;
    const std::string header = "[A]\r\nk = v\r\n";
    auto padded = [&header](size_t size) {
        return header + std::string(size - header.size(), ' ');
    };
    WriteFileBytes(folder.Path() / "limit.ini", padded(IniDocument::kMaxFileSize));
    WriteFileBytes(folder.Path() / "over.ini", padded(IniDocument::kMaxFileSize + 1));

    IniDocument document;
    EXPECT_EQ(document.Load(folder.Wide(L"limit.ini").c_str()), 1);
    EXPECT_EQ(document.GetValue(L"A", L"k"), L"v");
    // A failed load leaves nothing of the document before it.
    EXPECT_EQ(document.Load(folder.Wide(L"over.ini").c_str()), 0);
    EXPECT_EQ(document.GetValue(L"A", L"k"), L"");
    EXPECT_EQ(document.Load(folder.Wide(L"limit.ini").c_str()), 1);
    EXPECT_EQ(document.Load(folder.Wide(L"missing.ini").c_str()), 0);
    EXPECT_EQ(document.GetValue(L"A", L"k"), L"");
}

TEST(LanguagePack, TextsComeFromTheTextSectionWithAFallback) {
    ScratchFolder folder;
    WriteFileBytes(folder.Path() / "primary.ini",
                   Utf16LeFile(L"[TEXT]\r\nTEXT_APP_NAME = 마록스\r\n"
                               L"TEXT_PROGRESS_COMPLETE = 완료\\n다음 줄\\r끝\r\n"
                               L"[OTHER]\r\nTEXT_COLUMN_SIZE = not this section\r\n"));
    WriteFileBytes(folder.Path() / "fallback.ini",
                   "[text]\r\nTEXT_COLUMN_SIZE = Size\r\nTEXT_APP_NAME = not this one\r\n");
    const std::wstring primary = folder.Wide(L"primary.ini");
    const std::wstring fallback = folder.Wide(L"fallback.ini");

    LanguagePack pack;
    pack.Load(primary.c_str(), fallback.c_str());
    EXPECT_EQ(pack.GetText(L"TEXT_APP_NAME"), L"마록스");
    EXPECT_EQ(pack.GetText(L"TEXT_PROGRESS_COMPLETE"), L"완료\n다음 줄\r끝");
    EXPECT_EQ(pack.GetText(L"TEXT_COLUMN_SIZE"), L"Size");
    const std::wstring& missing = pack.GetText(L"TEXT_COLUMN_DATE");
    EXPECT_EQ(missing, L"");
    // Texts are handed out by reference and stay put while other keys are looked up.
    const std::wstring& name = pack.GetText(L"TEXT_APP_NAME");
    for (int i = 0; i < 100; ++i) {
        pack.GetText(L"KEY" + std::to_wstring(i));
    }
    EXPECT_EQ(&pack.GetText(L"TEXT_APP_NAME"), &name);
    EXPECT_EQ(&pack.GetText(L"TEXT_COLUMN_DATE"), &missing);

    // A new Load forgets the cache and a fallback no longer given.
    WriteFileBytes(folder.Path() / "primary.ini", "[TEXT]\r\nTEXT_APP_NAME = Marlox\r\n");
    pack.Load(primary.c_str(), L"");
    EXPECT_EQ(pack.GetText(L"TEXT_APP_NAME"), L"Marlox");
    EXPECT_EQ(pack.GetText(L"TEXT_COLUMN_SIZE"), L"");

    // Missing files leave every text empty.
    pack.Load(folder.Wide(L"none.ini").c_str(), folder.Wide(L"none2.ini").c_str());
    EXPECT_EQ(pack.GetText(L"TEXT_APP_NAME"), L"");
}

}  // namespace
}  // namespace test
