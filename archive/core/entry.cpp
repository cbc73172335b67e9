/*
 * Gives each entry its wide and narrow names and keeps the list that owns the entries. SetNameA
 * stores an ASCII name in the same block as its wide copy and converts any other name through
 * per-thread buffers. SetName copies the wide name and converts it to narrow. FreeNames must run
 * before names are replaced, and m_namesShared tells it whether the narrow name has an allocation
 * of its own. The list doubles its pointer array from 1024 slots and counts files and folders as
 * entries are added.
 */
#include "archive/core/entry.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include "archive/core/text_conversion.h"
#include "archive/platform/codepage.h"

namespace {

// '/' becomes '\' and trailing CR and LF go: names are relative output paths.
template <class Char>
void NormaliseName(Char* name) {
    size_t length = std::char_traits<Char>::length(name);
    for (size_t i = 0; i < length; ++i) {
        if (name[i] == '/') {
            name[i] = '\\';
        }
    }
    // Writing terminators shortens the name in place, so "a/b\r\n" ends as "a\b".
    while (length > 0 && (name[length - 1] == '\r' || name[length - 1] == '\n')) {
        name[--length] = 0;
    }
}

template <class Char>
Char* CopyString(const Char* text) {
    size_t length = std::char_traits<Char>::length(text);
    // With nothrow a failed allocation gives null, which every caller checks.
    Char* copy = new (std::nothrow) Char[length + 1];
    if (copy != nullptr) {
        std::memcpy(copy, text, (length + 1) * sizeof(Char));
    }
    return copy;
}

}  // namespace

SVekEntry::~SVekEntry() {
    FreeNames();
    delete extra;
}

void SVekEntry::FreeNames() {
    // When shared, narrowName points inside name's block, so deleting name frees both.
    if (!m_namesShared) {
        delete[] narrowName;
    }
    delete[] name;
    narrowName = nullptr;
    name = nullptr;
    m_namesShared = false;
}

bool SVekEntry::SetAsciiName(const char* text, int codePage) {
    size_t length = 0;
    for (; text[length] != '\0'; ++length) {
        if (static_cast<unsigned char>(text[length]) >= 0x80) {
            return false;
        }
    }
    // Only the length shrinks here; text itself is left unchanged.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) {
        --length;
    }
    // Composing decomposed UTF-8 leaves ASCII as it is.
    if (codePage != vek::platform::VEK_CP_UTF8_MAC && !vek::platform::MapsAsciiToItself(codePage)) {
        return false;
    }
    // Rounds length + 1 chars up to whole wchar_t units: with length 5 and a 2-byte wchar_t, (5 +
    // 2) / 2 = 3 units hold the 6 bytes needed.
    const size_t narrowUnits = (length + sizeof(wchar_t)) / sizeof(wchar_t);
    wchar_t* block = new (std::nothrow) wchar_t[length + 1 + narrowUnits];
    if (block == nullptr) {
        return false;
    }
    // The narrow copy starts right after the wide terminator, so one delete[] of block frees both.
    char* narrow = reinterpret_cast<char*>(block + length + 1);
    for (size_t i = 0; i < length; ++i) {
        char c = text[i] == '/' ? '\\' : text[i];
        narrow[i] = c;
        block[i] = static_cast<wchar_t>(c);
    }
    narrow[length] = '\0';
    block[length] = L'\0';
    name = block;
    narrowName = narrow;
    m_namesShared = true;
    return true;
}

int SVekEntry::SetNameA(const char* text, int codePage) {
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    FreeNames();
    // An archive of 100,000 entries makes as many names: both of an entry's names go into one
    // allocation, an ASCII name (nearly all) without any conversion.
    if (SetAsciiName(text, codePage)) {
        return 1;
    }
    // These buffers keep their capacity from one call to the next on the same thread.
    thread_local std::string narrow;
    thread_local std::wstring wide;
    narrow.assign(text);
    NormaliseName(&narrow[0]);
    // NormaliseName may have written terminators into the string, so its size is cut back to the
    // first one.
    narrow.resize(std::char_traits<char>::length(narrow.c_str()));
    bool converted =
        codePage == vek::platform::VEK_CP_UTF8_MAC
            ? vek::platform::DecodeMacUtf8(narrow.data(), narrow.size(), wide)
            : vek::platform::MultiByteToWide(codePage, narrow.data(), narrow.size(), wide);
    if (converted) {
        // The wide name first, for its alignment; the narrow one after its terminator.
        const size_t narrowUnits = (narrow.size() + sizeof(wchar_t)) / sizeof(wchar_t);
        wchar_t* block = new (std::nothrow) wchar_t[wide.size() + 1 + narrowUnits];
        if (block != nullptr) {
            std::memcpy(block, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
            name = block;
            narrowName = reinterpret_cast<char*>(block + wide.size() + 1);
            std::memcpy(narrowName, narrow.c_str(), narrow.size() + 1);
            m_namesShared = true;
            return 1;
        }
    }
    // The narrow name stays for whoever tries another code page.
    narrowName = CopyString(narrow.c_str());
    return 0;
}

int SVekEntry::SetName(const wchar_t* text, int codePage) {
    if (text == nullptr || *text == L'\0') {
        return 0;
    }
    FreeNames();
    name = CopyString(text);
    if (name == nullptr) {
        return 0;
    }
    NormaliseName(name);
    narrowName = ToMultiByteString(name, codePage);
    // Succeeds only when the conversion into codePage produced a narrow name.
    return narrowName != nullptr;
}

bool SVekEntryList::Add(SVekEntry* entry) {
    if (entry == nullptr) {
        return false;
    }
    if (count == capacity) {
        int grown = capacity == 0 ? 1024 : capacity * 2;
        void* bigger = grown > capacity
                           ? std::realloc(entries, static_cast<size_t>(grown) * sizeof(SVekEntry*))
                           : nullptr;
        // The old array and its entries stay as they were, and only the new entry is deleted.
        if (bigger == nullptr) {
            delete entry;
            return false;
        }
        entries = static_cast<SVekEntry**>(bigger);
        capacity = grown;
    }
    entries[count++] = entry;
    if (entry->IsFolder()) {
        ++folderCount;
    } else {
        ++fileCount;
    }
    return true;
}

void SVekEntryList::Clear() {
    for (int i = 0; i < count; ++i) {
        delete entries[i];
    }
    std::free(entries);
    entries = nullptr;
    // The counters are cleared together, so a later Add starts again from 1024 slots.
    capacity = count = fileCount = folderCount = 0;
}
