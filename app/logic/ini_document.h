// The INI-style text files beside the program ("Korean.ini", "VersionNo.ini"): sections of
// key = value lines, in UTF-16LE (with FF FE) or in the system's ANSI code page.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class IniDocument {
  public:
    // Files larger than this are not read at all.
    static constexpr uint64_t kMaxFileSize = 1000000;

    // Empties the document and reads the file: 1 when it was read and parsed, 0 when it could
    // not be opened, is too large or could not be read whole.
    int Load(const wchar_t* path);
    // Empties the document and parses a file image; fewer than 2 bytes give an empty document.
    void Parse(const uint8_t* data, int length);
    // The value of the first matching key of the first matching section (names and keys compared
    // without regard to the case of A to Z); empty when either is missing.
    std::wstring GetValue(const std::wstring& section, const std::wstring& key) const;
    // The code page of files without the FF FE signature; 0 is the system's ANSI code page.
    void SetCodePage(int codePage) { m_codePage = codePage; }
    void Clear() { m_sections.clear(); }

  private:
    struct Section {
        std::wstring name;
        std::vector<std::pair<std::wstring, std::wstring>> values;
    };
    Section* FindOrAddSection(const std::wstring& name);

    std::vector<Section> m_sections;
    int m_codePage = 0;
};
