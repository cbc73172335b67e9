/*
 * Chooses extraction folders. HasSingleRoot decides from the entry names whether an archive
 * unpacks into one top-level name. GetAutoTargetPath uses that answer to extract either straight
 * into the base folder or into a subfolder named after the archive, numbered when the name is
 * taken. GetFileNameTargetPath always builds that named folder without checking what exists.
 */
#include "app/logic/auto_target.h"

#include "app/logic/path_helpers.h"
#include "archive/platform/files.h"

namespace {

// The attempt with this number is taken whether or not it exists, so that the search ends.
constexpr int kLastUniqueNumber = 999;

// An empty path counts as no folder without asking the file system.
bool IsExistingFolder(const std::wstring& path) {
    return !path.empty() && vek::platform::IsFolder(path.c_str());
}

}  // namespace

bool HasSingleRoot(const SVekEntryList& entries) {
    // A lone entry counts as single-root whatever its name, file or folder.
    if (entries.count == 1) {
        return true;
    }
    std::wstring previousTop;
    for (int i = 0; i < entries.count; ++i) {
        const SVekEntry* entry = entries.At(i);
        if (entry == nullptr) {
            continue;
        }
        std::wstring name = entry->name != nullptr ? entry->name : L"";
        std::wstring top;
        size_t separator = name.find(L'\\');
        if (separator != std::wstring::npos) {
            top = name.substr(0, separator);
        } else if (!entry->IsFolder()) {
            return false;
        } else {
            top = name;
        }
        // Example: "a\x" then "a\y" share top "a", but "a\x" then "b\z" stop here; an empty top
        // leaves previousTop empty, so the next name is not compared against it.
        if (!previousTop.empty() && previousTop != top) {
            return false;
        }
        previousTop = top;
    }
    return true;
}

std::wstring GetAutoTargetPath(const std::wstring& base, const std::wstring& archivePath,
                               const SVekEntryList& entries) {
    std::wstring folder = IsExistingFolder(base) ? base : GetParentFolder(archivePath);
    if (HasSingleRoot(entries)) {
        return folder;
    }
    std::wstring target = JoinPath(folder, GetBaseName(archivePath));
    if (!IsExistingFolder(target)) {
        return target;
    }
    std::wstring candidate;
    // Example: with target "T" taken, "T (2)" is tried first, then "T (3)", and so on.
    for (int number = 2; number <= kLastUniqueNumber; ++number) {
        candidate = target + L" (" + std::to_wstring(number) + L")";
        if (!IsExistingFolder(candidate)) {
            break;
        }
    }
    return candidate;
}

std::wstring GetFileNameTargetPath(const std::wstring& folder, const std::wstring& archivePath) {
    // Unlike GetAutoTargetPath, a non-empty folder is used even when it does not exist.
    std::wstring parent = folder.empty() ? GetParentFolder(archivePath) : folder;
    return JoinPath(parent, GetBaseName(archivePath));
}
