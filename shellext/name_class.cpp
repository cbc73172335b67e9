/*
 * Classifies a path for the shell menu by its extension. The text from the last dot is
 * lower-cased, given a trailing ';' and searched for in two fixed lists, archives first.
 */
#include "shellext/name_class.h"

#include <cwctype>

namespace {

// Each entry is "*.ext;", so a lookup of ".ext;" can only match a whole extension.
const wchar_t kArchiveList[] =
    L"*.zip;*.rar;*.alz;*.cbr;*.cbz;*.tar;*.7z;*.lzh;*.lha;*.001;*.hv3;*.gz;*.bz2;*.tgz;*.tbz;"
    L"*.tbz2;*.iso;*.cab;*.zip;";
const wchar_t kProgramList[] = L"*.exe;";

}  // namespace

NameClass GetNameClass(const std::wstring& path) {
    size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos) {
        return NameClass::None;
    }
    // For "C:\a\Pack.TGZ" the key becomes ".tgz;", which is found in "*.tgz;" but not inside
    // "*.tbz2;". A dot in a folder name with none in the file name gives a key such as
    // ".dir\file;", which matches nothing.
    std::wstring key = path.substr(dot);
    for (wchar_t& c : key) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    key += L';';
    if (std::wstring(kArchiveList).find(key) != std::wstring::npos) {
        return NameClass::Archive;
    }
    if (std::wstring(kProgramList).find(key) != std::wstring::npos) {
        return NameClass::Program;
    }
    return NameClass::None;
}
