/*
 * Derives facts about a selection and turns them, together with the settings, into an ordered menu
 * plan. ComputeSelectionFacts must run first, because BuildMenuPlan reads its flags, first path,
 * base name and current folder rather than the paths themselves; it uses the paths only to return
 * an empty plan for an empty selection. Every existence and folder check goes through IPathProbe.
 * Archive names come from MakeZipName, and the compress items show those names in their texts.
 */
#include "shellext/menu_plan.h"

#include <cwchar>

#include "app/logic/path_helpers.h"

namespace {

bool IsExistingFile(const std::wstring& path, const IPathProbe& probe) {
    return probe.Exists(path) && !probe.IsFolder(path);
}

std::wstring FormatWithName(const wchar_t* before, const std::wstring& name, const wchar_t* after) {
    return std::wstring(before) + name + after;
}

}  // namespace

SelectionFacts ComputeSelectionFacts(const std::vector<std::wstring>& paths,
                                     const std::wstring& dropFolder, const IPathProbe& probe) {
    SelectionFacts facts;
    // An empty selection keeps every flag false and every string empty.
    if (paths.empty()) {
        return facts;
    }
    facts.first = paths.front();
    bool firstExists = probe.Exists(facts.first);
    bool firstIsFolder = firstExists && probe.IsFolder(facts.first);
    // A single path that does not exist is neither a single file nor a single folder, so it falls
    // into several.
    facts.singleFile = paths.size() == 1 && firstExists && !firstIsFolder;
    facts.singleFolder = paths.size() == 1 && firstIsFolder;
    facts.several = !facts.singleFile && !facts.singleFolder;
    facts.singleArchive = facts.singleFile && GetNameClass(facts.first) == NameClass::Archive;
    // allArchives and allFolders are computed only for several; for one item they stay false, and
    // singleArchive covers that case.
    if (facts.several) {
        facts.allArchives = true;
        facts.allFolders = true;
        for (const std::wstring& path : paths) {
            bool exists = probe.Exists(path);
            bool folder = exists && probe.IsFolder(path);
            if (!exists || folder || GetNameClass(path) != NameClass::Archive) {
                facts.allArchives = false;
            }
            if (!folder) {
                facts.allFolders = false;
            }
        }
        // A single folder leaves lastClass at None.
        facts.lastClass = GetNameClass(paths.back());
    } else if (facts.singleFile) {
        facts.lastClass = GetNameClass(facts.first);
    }
    facts.baseName = GetBaseName(facts.first);
    // A drop target that is an existing folder wins; otherwise the parent of the first path is
    // used.
    if (!dropFolder.empty() && probe.IsFolder(dropFolder)) {
        facts.currentFolder = dropFolder;
    } else {
        facts.currentFolder = GetParentFolder(facts.first);
    }
    return facts;
}

std::wstring GetFolderName(const std::wstring& path) {
    std::wstring text = path;
    if (!text.empty() && text.back() == L'\\') {
        text.pop_back();
    }
    // With the trailing '\' gone, "C:\Data\" yields "Data", while "C:\" leaves "C:" and falls
    // through to the drive check.
    size_t slash = text.rfind(L'\\');
    if (slash != std::wstring::npos) {
        return text.substr(slash + 1);
    }
    // No separator left: a drive ("C:") has no folder name.
    if (!text.empty() && text.back() == L':') {
        return std::wstring();
    }
    return text;
}

std::wstring MakeZipName(const std::wstring& base, const std::wstring& folder,
                         const IPathProbe& probe) {
    std::wstring name = base + L".zip";
    for (int n = 2; n <= 99 && probe.Exists(JoinPath(folder, name)); ++n) {
        name = base + L" (" + std::to_wstring(n) + L").zip";
    }
    return name;
}

std::wstring GetSevenZipArchiveName(const std::vector<std::wstring>& paths,
                                    const SelectionFacts& facts, const IPathProbe& probe) {
    std::wstring name;
    if (paths.size() == 1) {
        name = IsExistingFile(facts.first, probe) ? facts.baseName : GetFolderName(facts.first);
        if (name.empty()) {
            // A name that comes out empty, as for a drive root, is replaced by the path's first
            // character: "D:\" gives "D".
            name = facts.first.substr(0, 1);
        }
    } else {
        name = GetFolderName(facts.currentFolder);
        if (name.empty()) {
            name = facts.currentFolder.substr(0, 1);
        }
    }
    return name;
}

MenuPlan BuildMenuPlan(const ShellSettings& settings, const std::vector<std::wstring>& paths,
                       const SelectionFacts& facts, const MenuContext& context,
                       const IPathProbe& probe) {
    MenuPlan plan;
    plan.currentFolder = facts.currentFolder;
    if (paths.empty()) {
        return plan;
    }
    const std::wstring& first = facts.first;

    // Folder commands go to the very top of the menu, before Explorer's own.
    int topItems = 0;
    if (facts.singleFolder) {
        // Paths beginning with two backslashes are treated as network paths and get no
        // command-window items.
        bool network = first.compare(0, 2, L"\\\\") == 0;
        if (settings.bShell_Folder_OpenCmd && !network) {
            // The top items carry fixed positions 0 and 1, not positions counted from indexMenu.
            plan.items.push_back({kCmdOpenCmd, L"커맨드 창 열기(&C)", kBitmapConsole, 0, false});
            ++topItems;
            if (context.windowsMajor >= 6 && context.shiftDown) {
                plan.items.push_back(
                    {kCmdOpenCmdAdmin, L"커맨드 창 열기(Admin)", kBitmapConsole, 1, false});
                ++topItems;
            }
        }
        if (settings.bShell_Folder_NewFolder && context.background) {
            plan.items.push_back({kCmdNewFolder, L"새 폴더(&N)", kBitmapProduct, 0, false});
            ++topItems;
        }
    }

    // The other items start after the top items: with indexMenu 5 and two top items, the first one
    // goes to position 7.
    int position = static_cast<int>(context.indexMenu) + topItems;
    bool popup = settings.bShell_ShowSubmenu != 0;
    size_t popupIndex = plan.items.size();
    if (popup) {
        plan.items.push_back({0, L"Marlox", kBitmapProduct, position++, false});
    }
    // Inside the popup an item keeps position -1 and is appended; without the popup, each item
    // takes the next main-menu position.
    auto add = [&](int command, std::wstring text) {
        PlannedItem item{command, std::move(text), kBitmapProduct, -1, popup};
        if (!popup) {
            item.position = position++;
        }
        plan.items.push_back(std::move(item));
    };

    bool archives = facts.singleArchive || facts.allArchives;
    if (archives && settings.bShell_Archive_ExtractHere) {
        add(kCmdExtractHere, L"여기에 풀기(&X)");
    }
    if (settings.bShell_Archive_ExtractAuto) {
        if (facts.allArchives) {
            add(kCmdExtractAuto, L"각각 알아서 풀기(&Z)");
        } else if (facts.singleArchive) {
            add(kCmdExtractAuto, L"알아서 풀기(&Z)");
        }
    }
    if (archives && settings.bShell_Archive_ExtractSubFolder) {
        add(kCmdExtractSubFolder, facts.allArchives
                                      ? std::wstring(L"각각 하위폴더에 풀기(&E)")
                                      : FormatWithName(L"", facts.baseName, L"\\에 풀기(&E)"));
    }
    if (settings.bShell_Archive_Zip && !context.background) {
        if (facts.singleFolder) {
            std::wstring base = GetFolderName(first);
            if (base.empty()) {
                // A drive root is compressed into an archive named after its letter, in itself.
                base = first.substr(0, 1);
                // When no current folder was found, the root itself becomes the folder the archive
                // name is checked in.
                if (plan.currentFolder.empty()) {
                    plan.currentFolder = first;
                }
            }
            plan.zipName = MakeZipName(base, plan.currentFolder, probe);
            add(kCmdZipFolder, FormatWithName(L"", plan.zipName, L"으로 압축하기(&Q)"));
        } else if (facts.several) {
            std::wstring base = GetFolderName(plan.currentFolder);
            // When the current folder is a drive root, there is no folder name to use, so the
            // selection gets no compress item.
            if (!base.empty()) {
                plan.zipName = MakeZipName(base, plan.currentFolder, probe);
                add(kCmdZipSelection, FormatWithName(L"", plan.zipName, L"으로 압축하기(&Q)"));
            }
        } else if (facts.singleFile && !facts.singleArchive) {
            plan.zipName = MakeZipName(facts.baseName, plan.currentFolder, probe);
            add(kCmdZipSelection, FormatWithName(L"", plan.zipName, L"으로 압축하기(&Q)"));
        }
    }
    if (settings.bShell_Archive_MultiFolder && facts.several && facts.allFolders &&
        !context.background) {
        add(kCmdZipEachFolder, L"각각 폴더명으로 압축하기");
    }
    if (settings.bShell_Archive_7ZipUI && !context.background && !facts.singleArchive) {
        add(kCmdSevenZipDialog, L"7Zip으로 압축하기(&7)");
    }
    if (settings.bShell_Archive_OpenMarlox &&
        (facts.singleArchive || facts.lastClass == NameClass::Program)) {
        add(kCmdOpenMarlox, L"Marlox으로 열기(&S)");
    }
    // Nothing but the popup was added after popupIndex, so the plan marks the popup for deletion.
    if (popup && plan.items.size() == popupIndex + 1) {
        plan.popupRemoved = true;
    }
    return plan;
}
