/*
 * Reads an INI-style file whole and turns it into named sections of key and value pairs that
 * GetValue searches. Load checks the size against kMaxFileSize and reads every byte; Parse decodes
 * the image with the code page set beforehand, cuts it into lines and treats each as a header, a
 * comment or a key line. Headers with the same name, ignoring the case of A to Z, merge into one
 * section, and keys keep file order, so the first of duplicate keys is the one found.
 */
#include "app/logic/ini_document.h"

#include <cstring>
#include <cwctype>
#include <memory>

#include "app/logic/utf16le.h"
#include "archive/core/text_conversion.h"
#include "archive/platform/files.h"

namespace plat = vek::platform;

namespace {

// Names and keys match whatever the case of A to Z; other letters must match exactly, as they
// always have in these files.
wchar_t FoldAsciiCase(wchar_t c) {
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// Folding never changes length, so unequal lengths can be rejected at once: "TEXT" matches "text"
// but not "TEXT ".
bool SameName(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) {
            return false;
        }
    }
    return true;
}

// Strips whatever iswspace counts as white space at both ends; an all-space string gives empty.
std::wstring Trim(const std::wstring& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && std::iswspace(static_cast<wint_t>(text[first]))) {
        ++first;
    }
    while (last > first && std::iswspace(static_cast<wint_t>(text[last - 1]))) {
        --last;
    }
    return text.substr(first, last - first);
}

size_t SkipSpacesAndTabs(const std::wstring& text, size_t position) {
    while (position < text.size() && (text[position] == L' ' || text[position] == L'\t')) {
        ++position;
    }
    return position;
}

// The file's text: UTF-16LE after FF FE, else bytes in codePage up to the first zero byte.
std::wstring DecodeFileImage(const uint8_t* data, size_t length, int codePage) {
    // Parse calls this only with at least two bytes, so both signature bytes exist; they are left
    // out of the decoded text.
    if (data[0] == 0xFF && data[1] == 0xFE) {
        return DecodeUtf16Le(data + 2, length - 2);
    }
    const void* zero = std::memchr(data, 0, length);
    size_t textLength = zero != nullptr ? static_cast<const uint8_t*>(zero) - data : length;
    std::string bytes(reinterpret_cast<const char*>(data), textLength);
    std::unique_ptr<wchar_t[]> wide(ToWideString(bytes.c_str(), codePage));
    return wide != nullptr ? std::wstring(wide.get()) : std::wstring();
}

// Splits a key line ("key = value", "\"key\" = \"value\"", "key = value ; comment"); false for
// a line the format says to skip.
bool ParseKeyLine(const std::wstring& line, std::wstring* key, std::wstring* value) {
    size_t position;
    // Only trimmed, non-empty lines containing '=' reach here, so line[0] exists and, for an
    // unquoted key, find cannot give npos.
    if (line[0] == L'"') {
        size_t close = line.find(L'"', 1);
        if (close == std::wstring::npos) {
            return false;
        }
        *key = line.substr(1, close - 1);
        position = close + 1;
    } else {
        position = line.find(L'=');
        *key = Trim(line.substr(0, position));
    }
    if (key->empty()) {
        return false;
    }
    // For a quoted key, anything but spaces and tabs between the closing quote and '=' rejects the
    // line: "\"a\" x = 1" is skipped.
    position = SkipSpacesAndTabs(line, position);
    if (position >= line.size() || line[position] != L'=') {
        return false;
    }
    position = SkipSpacesAndTabs(line, position + 1);
    // A quoted value keeps spaces and ';' as they are and ends at the next quote or the line's
    // end; an unquoted one stops at ';' and is trimmed: "name = Zip ; archive" gives Zip.
    if (position < line.size() && line[position] == L'"') {
        size_t close = line.find(L'"', position + 1);
        *value = line.substr(
            position + 1, close == std::wstring::npos ? std::wstring::npos : close - position - 1);
    } else {
        size_t comment = line.find(L';', position);
        *value = Trim(line.substr(
            position, comment == std::wstring::npos ? std::wstring::npos : comment - position));
    }
    return true;
}

}  // namespace

int IniDocument::Load(const wchar_t* path) {
    // Emptying first means a failed Load leaves nothing of an earlier document.
    Clear();
    if (path == nullptr) {
        return 0;
    }
    plat::FileHandle file = plat::OpenFileForReading(path, true);
    if (file == plat::kInvalidFile) {
        return 0;
    }
    uint64_t size = 0;
    // The size cap also keeps the casts to uint32_t here and to int in Parse within range.
    bool read = plat::QueryFileSize(file, &size) && size <= kMaxFileSize;
    std::unique_ptr<uint8_t[]> data;
    if (read) {
        data.reset(new uint8_t[size + 1]);
        uint32_t done = 0;
        read = plat::ReadFileData(file, data.get(), static_cast<uint32_t>(size), &done) &&
               done == size;
    }
    plat::CloseFile(file);
    if (!read) {
        return 0;
    }
    Parse(data.get(), static_cast<int>(size));
    return 1;
}

void IniDocument::Parse(const uint8_t* data, int length) {
    Clear();
    if (data == nullptr || length < 2) {
        return;
    }
    std::wstring text = DecodeFileImage(data, static_cast<size_t>(length), m_codePage);

    Section* current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) {
            end = text.size();
        }
        std::wstring raw;
        for (size_t i = start; i < end; ++i) {
            // Carriage returns are dropped wherever they stand, not only before a line feed.
            if (text[i] != L'\r') {
                raw += text[i];
            }
        }
        // When the last line has no line feed, end is the text's size and start passes it, which
        // ends the loop.
        start = end + 1;

        std::wstring line = Trim(raw);
        if (line.empty()) {
            continue;
        }
        // "[ Files ]" names section Files, since the name between the brackets is trimmed too.
        if (line.front() == L'[' && line.back() == L']' && line.size() >= 2) {
            std::wstring name = Trim(line.substr(1, line.size() - 2));
            // An empty name closes the section: what follows belongs nowhere until a real header.
            current = name.empty() ? nullptr : FindOrAddSection(name);
            continue;
        }
        if (line.front() == L';') {
            continue;
        }
        std::wstring key;
        std::wstring value;
        // A line without '=' is kept as a key with an empty value, so GetValue answers empty for
        // it as for a missing key.
        if (line.find(L'=') != std::wstring::npos) {
            if (!ParseKeyLine(line, &key, &value)) {
                continue;
            }
        } else {
            key = line;
        }
        // Key lines before the first header, or after an empty header, are dropped.
        if (current != nullptr) {
            current->values.emplace_back(std::move(key), std::move(value));
        }
    }
}

// Parse holds the returned pointer only until the next header, and the vector grows only here, so
// a reallocation never leaves Parse with a stale pointer.
IniDocument::Section* IniDocument::FindOrAddSection(const std::wstring& name) {
    for (Section& section : m_sections) {
        if (SameName(section.name, name)) {
            return &section;
        }
    }
    m_sections.push_back(Section{name, {}});
    return &m_sections.back();
}

// Parse merges same-named sections, so the first match is the only one; a key missing from it
// gives empty at once.
std::wstring IniDocument::GetValue(const std::wstring& section, const std::wstring& key) const {
    for (const Section& candidate : m_sections) {
        if (!SameName(candidate.name, section)) {
            continue;
        }
        for (const auto& pair : candidate.values) {
            if (SameName(pair.first, key)) {
                return pair.second;
            }
        }
        return std::wstring();
    }
    return std::wstring();
}
