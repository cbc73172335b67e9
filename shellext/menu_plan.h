// The Explorer menu's rules without Windows: which items a selection gets, in which order, with
// which texts and bitmaps. The COM object asks the file system through IPathProbe and turns the
// plan into menu items.
#pragma once

#include <string>
#include <vector>

#include "shellext/name_class.h"
#include "shellext/shell_settings.h"

// Command identifiers carried by the menu items.
enum ShellCommand {
    kCmdOpenCmd = 2000,
    kCmdOpenCmdAdmin = 2001,
    kCmdNewFolder = 2002,
    kCmdZipFolder = 2003,
    kCmdZipSelection = 2004,
    kCmdZipEachFolder = 2005,
    kCmdSevenZipDialog = 2006,
    kCmdExtractHere = 2007,
    kCmdExtractAuto = 2008,
    kCmdExtractSubFolder = 2009,
    kCmdOpenMarlox = 2010,
};

// Menu bitmap resources.
enum { kBitmapProduct = 201, kBitmapConsole = 203 };

// What the menu rules need to know of the file system.
class IPathProbe {
  public:
    virtual ~IPathProbe() = default;
    virtual bool Exists(const std::wstring& path) const = 0;  // a file or a folder
    virtual bool IsFolder(const std::wstring& path) const = 0;
};

struct SelectionFacts {
    bool singleFile = false;
    bool singleFolder = false;
    bool several = false;
    bool singleArchive = false;
    bool allArchives = false;
    bool allFolders = false;
    NameClass lastClass = NameClass::None;
    std::wstring first;
    std::wstring baseName;
    std::wstring currentFolder;
};

SelectionFacts ComputeSelectionFacts(const std::vector<std::wstring>& paths,
                                     const std::wstring& dropFolder, const IPathProbe& probe);

// The last component of a folder path (one trailing '\' ignored); empty for a drive root.
std::wstring GetFolderName(const std::wstring& path);

// base + ".zip", or "base (2).zip", "base (3).zip", ... while that name is taken in folder; after
// 99 the last name tried is kept.
std::wstring MakeZipName(const std::wstring& base, const std::wstring& folder,
                         const IPathProbe& probe);

// The name of the archive 7-Zip's dialog proposes for the selection (no extension).
std::wstring GetSevenZipArchiveName(const std::vector<std::wstring>& paths,
                                    const SelectionFacts& facts, const IPathProbe& probe);

struct PlannedItem {
    int command = 0;  // 0 for the "Marlox" popup item
    std::wstring text;
    int bitmap = 0;     // kBitmapProduct or kBitmapConsole
    int position = -1;  // in the main menu; -1 when appended to the popup
    bool inPopup = false;
};

struct MenuPlan {
    std::vector<PlannedItem> items;  // in insertion order
    bool popupRemoved = false;       // the popup was inserted, stayed empty and is deleted again
    std::wstring zipName;            // for the compress commands
    std::wstring currentFolder;      // may differ from the facts' for a drive root
};

struct MenuContext {
    bool background = false;
    bool shiftDown = false;
    unsigned windowsMajor = 6;
    unsigned indexMenu = 0;
};

MenuPlan BuildMenuPlan(const ShellSettings& settings, const std::vector<std::wstring>& paths,
                       const SelectionFacts& facts, const MenuContext& context,
                       const IPathProbe& probe);
