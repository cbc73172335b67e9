#include "archive/formats/sevenzip/item_facts.h"

#include <cwchar>
#include <map>
#include <set>

namespace sevenzip {
namespace {

// The value of the PAX record key=value (one per line), or false when there is none.
bool PaxValue(const std::wstring& records, const std::wstring& key, std::wstring& value) {
    size_t at = 0;
    while (at < records.size()) {
        size_t end = records.find(L'\n', at);
        if (end == std::wstring::npos) {
            end = records.size();
        }
        // The key must start the line and be followed by '=', so the key "GNU.sparse.name" does
        // not match a line "GNU.sparse.namex=...". A line holding only the key, with no '=', fails
        // the bound check. The first matching line wins.
        if (records.compare(at, key.size(), key) == 0 && at + key.size() < end &&
            records[at + key.size()] == L'=') {
            value = records.substr(at + key.size() + 1, end - at - key.size() - 1);
            return true;
        }
        // Steps past the newline; when end is the string's size, the loop ends.
        at = end + 1;
    }
    return false;
}

// Encodes each wchar_t as one code point, for example U+00E9 as 0xC0|3 = 0xC3 followed by
// 0x80|0x29 = 0xA9.
std::string Utf8(const std::wstring& text) {
    std::string bytes;
    for (wchar_t c : text) {
        auto code = static_cast<uint32_t>(c);
        if (code < 0x80) {
            bytes += static_cast<char>(code);
        } else if (code < 0x800) {
            bytes += static_cast<char>(0xC0 | code >> 6);
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            bytes += static_cast<char>(0xE0 | code >> 12);
            bytes += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | code >> 18);
            bytes += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            bytes += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return bytes;
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool IsTarMetadataRecord(const wchar_t* characteristics) {
    // The empty check matters: wcschr also finds the terminator, so an empty word would count as a
    // match. Only a one-letter word passes, as in "V" or "V rest", never "VA".
    if (characteristics == nullptr || characteristics[0] == L'\0' ||
        (characteristics[1] != L'\0' && characteristics[1] != L' ')) {
        return false;
    }
    return std::wcschr(L"VAEI", characteristics[0]) != nullptr;
}

SPaxSparse ReadPaxSparse(const wchar_t* paxRecords) {
    SPaxSparse sparse;
    if (paxRecords == nullptr) {
        return sparse;
    }
    std::wstring records(paxRecords);
    std::wstring value;
    // Formats 0.x keep the map in records of their own, 1.0 in front of the data: either way
    // the handler writes the stored bytes as they are.
    if (!PaxValue(records, L"GNU.sparse.major", value) &&
        !PaxValue(records, L"GNU.sparse.map", value) &&
        !PaxValue(records, L"GNU.sparse.offset", value)) {
        return sparse;
    }
    sparse.sparse = true;
    if (PaxValue(records, L"GNU.sparse.name", value)) {
        sparse.name = Utf8(value);
    }
    // realsize is preferred over size when both are present.
    if (PaxValue(records, L"GNU.sparse.realsize", value) ||
        PaxValue(records, L"GNU.sparse.size", value)) {
        uint64_t size = 0;
        bool digits = !value.empty();
        for (wchar_t c : value) {
            // Stops before size * 10 + 9 could pass UINT64_MAX.
            if (c < L'0' || c > L'9' || size > (UINT64_MAX - 9) / 10) {
                digits = false;
                break;
            }
            size = size * 10 + static_cast<uint64_t>(c - L'0');
        }
        // Empty, non-digit or too-large text, such as "12a", gives 0, which means not given.
        sparse.realSize = digits ? size : 0;
    }
    return sparse;
}

void PutBackRelocatedFolders(std::vector<SIsoItem>& items) {
    std::map<std::wstring, size_t> folders;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].folder) {
            // A later folder with the same name replaces the earlier index.
            folders[items[i].name] = i;
        }
    }
    for (const wchar_t* relocation : {L"rr_moved", L".rr_moved"}) {
        auto top = folders.find(relocation);
        if (top == folders.end()) {
            continue;
        }
        const std::wstring base = std::wstring(relocation) + L'\\';
        bool emptied = true;
        // Each relocated folder, rr_moved\N, goes back to the one empty file named N.
        std::map<std::wstring, std::wstring> moves;
        std::map<std::wstring, size_t> standIns;
        for (size_t i = 0; i < items.size(); ++i) {
            const SIsoItem& item = items[i];
            if (!item.folder && item.size == 0 && !StartsWith(item.name, base)) {
                size_t cut = item.name.rfind(L'\\');
                std::wstring last =
                    cut == std::wstring::npos ? item.name : item.name.substr(cut + 1);
                auto relocated = folders.find(base + last);
                if (relocated != folders.end()) {
                    // Two stand-ins for one name: which one it belongs to cannot be told.
                    if (standIns.count(last) != 0) {
                        moves.erase(base + last);
                        continue;
                    }
                    standIns[last] = i;
                    moves[base + last] = item.name;
                }
            }
        }
        for (SIsoItem& item : items) {
            if (!StartsWith(item.name, base)) {
                continue;
            }
            size_t end = item.name.find(L'\\', base.size());
            std::wstring moved = item.name.substr(0, end);
            auto move = moves.find(moved);
            if (move == moves.end()) {
                // Any item left under the relocation folder keeps that folder listed.
                emptied = false;
                continue;
            }
            item.name = move->second + item.name.substr(moved.size());
        }
        for (const auto& [last, index] : standIns) {
            if (moves.count(base + last) != 0) {
                items[index].hidden = true;
            }
        }
        if (emptied && !moves.empty()) {
            items[top->second].hidden = true;
        }
    }
}

void MarkSharedNames(std::vector<SIsoItem>& items) {
    std::map<std::wstring, size_t> first;
    for (size_t i = 0; i < items.size(); ++i) {
        SIsoItem& item = items[i];
        if (item.folder || item.hidden) {
            continue;
        }
        // The first holder of a name is kept by index; each later one marks both itself and that
        // first one, so three copies are all marked.
        auto [at, added] = first.emplace(item.name, i);
        if (!added) {
            item.ambiguous = true;
            items[at->second].ambiguous = true;
        }
    }
}

}  // namespace sevenzip
