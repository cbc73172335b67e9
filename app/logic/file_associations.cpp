/*
 * Registers and removes the program's file associations in two registry roots, the user's classes
 * and the classes root, through the IClassesRegistry it is given. Each extension's default value
 * is pointed at a program identifier, the key name plus the extension, whose own key carries the
 * description, icon and open command. A previous value is kept under a backup name and is restored
 * on removal. The bulk calls walk kAssocRows: AssociateAllUnclaimed takes only extensions that
 * neither root names, UnassociateAll removes every row, and ApplyChoices sets each row from its
 * ticked flag.
 */
#include "app/logic/file_associations.h"

#include <utility>

#include "app/logic/path_helpers.h"

// Each row gives a type name for the description, the extension, and an icon index; only
// ApplyChoices uses the row's index.
const SAssocRow kAssocRows[kAssocRowCount] = {
    {L"7Zip", L".7z", L"2"},     {L"Zip", L".zip", L"1"},  {L"ZipX", L".zipx", L"1"},
    {L"Lha", L".lha", L"3"},     {L"Lzh", L".lzh", L"3"},  {L"Alz", L".alz", L"0"},
    {L"Rar", L".rar", L"4"},     {L"001", L".001", L"0"},  {L"Tar", L".tar", L"5"},
    {L"GZip", L".gz", L"6"},     {L"Tgz", L".tgz", L"7"},  {L"Bzip2", L".bz2", L"8"},
    {L"Tbz2", L".tbz2", L"8"},   {L"Tbz", L".tbz", L"8"},  {L"Cab", L".cab", L"9"},
    {L"BlakHole", L".bh", L"0"}, {L"Jar", L".jar", L"10"},
};

namespace {

// Index order matters: 0 is the user's classes and 1 the classes root, matching opened[],
// previous[] and backup[] below.
const EClassesRoot kRoots[] = {EClassesRoot::kUserClasses, EClassesRoot::kClassesRoot};

// Only ASCII letters are folded; any other character must match exactly.
wchar_t FoldAscii(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// Registry key names are compared without regard to case, so marlox.zip names the same key as
// Marlox.zip.
bool SameKeyName(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

SAssocStrings MakeAssocStrings(const std::wstring& programPath) {
    SAssocStrings strings;
    // Both paths are quoted, so spaces in the program's path or the opened file's path do not
    // split the command.
    strings.openCommand = L"\"" + programPath + L"\" \"%1\"";
    strings.iconLibraryPath = GetParentFolder(programPath) + L"Glyphset64.dll";
    strings.keyName = L"Marlox";
    return strings;
}

std::wstring GetProgramIdentifier(const SAssocStrings& strings, const std::wstring& extension) {
    return strings.keyName + extension;
}

std::wstring GetBackupValueName(const SAssocStrings& strings) {
    return strings.keyName + L"_bak";
}

std::wstring GetAssocDescription(const std::wstring& typeName) {
    return L"Marlox File(" + typeName + L")";
}

// The "path,index" form is how a DefaultIcon value names one icon inside a library.
std::wstring GetIconReference(const SAssocStrings& strings, const std::wstring& iconIndex) {
    return strings.iconLibraryPath + L"," + iconIndex;
}

CFileAssociations::CFileAssociations(IClassesRegistry* registry, SAssocStrings strings)
    : m_registry(registry), m_strings(std::move(strings)) {}

bool CFileAssociations::IsOurs(const std::wstring& extension, const std::wstring& value) const {
    return SameKeyName(value, GetProgramIdentifier(m_strings, extension));
}

bool CFileAssociations::IsAssociatedWithUs(const std::wstring& extension) {
    std::wstring user;
    std::wstring machine;
    m_registry->ReadString(EClassesRoot::kUserClasses, extension, L"", &user);
    m_registry->ReadString(EClassesRoot::kClassesRoot, extension, L"", &machine);
    // A user value that is not ours overrides the machine's in the merged view; only an empty user
    // value lets the machine's count.
    if (IsOurs(extension, user)) {
        return true;
    }
    return user.empty() && IsOurs(extension, machine);
}

bool CFileAssociations::HasAnyAssociation(const std::wstring& extension) {
    std::wstring user;
    std::wstring machine;
    m_registry->ReadString(EClassesRoot::kUserClasses, extension, L"", &user);
    m_registry->ReadString(EClassesRoot::kClassesRoot, extension, L"", &machine);
    // Any non-empty default in either root counts, our own identifier included.
    return !user.empty() || !machine.empty();
}

void CFileAssociations::AssociateExtension(const std::wstring& extension,
                                           const std::wstring& description,
                                           const std::wstring& iconIndex) {
    const std::wstring programId = GetProgramIdentifier(m_strings, extension);
    const std::wstring backupName = GetBackupValueName(m_strings);
    // Both roots are read before either is written: where HKEY_CLASSES_ROOT shows the user's
    // key, writing that one first would hide the machine's previous value.
    bool opened[2] = {};
    std::wstring previous[2];
    for (int i = 0; i < 2; ++i) {
        // A root whose read fails is left untouched by the loop below.
        opened[i] = m_registry->ReadString(kRoots[i], extension, L"", &previous[i]);
    }
    for (int i = 0; i < 2; ++i) {
        // An extension that is ours already keeps its backup as the first association made it;
        // a backup naming ourselves would restore an association to a key that is gone.
        if (!opened[i] || IsOurs(extension, previous[i])) {
            continue;
        }
        // An empty previous value leaves no backup, so a later removal finds nothing to restore
        // there.
        if (!previous[i].empty()) {
            m_registry->WriteString(kRoots[i], extension, backupName, previous[i]);
        }
        m_registry->WriteString(kRoots[i], extension, L"", programId);
    }
    for (EClassesRoot root : kRoots) {
        // The program keys go into both roots, even where the extension's own value was left
        // alone.
        WriteProgramKeys(root, programId, description, iconIndex);
    }
}

void CFileAssociations::WriteProgramKeys(EClassesRoot root, const std::wstring& programId,
                                         const std::wstring& description,
                                         const std::wstring& iconIndex) {
    // Without the key, none of its values are written for that root.
    if (!m_registry->CreateKey(root, programId)) {
        return;
    }
    m_registry->WriteString(root, programId, L"", description);
    m_registry->WriteString(root, programId + L"\\DefaultIcon", L"",
                            GetIconReference(m_strings, iconIndex));
    m_registry->WriteString(root, programId + L"\\Shell", L"", L"Open");
    m_registry->WriteString(root, programId + L"\\Shell\\Open\\Command", L"",
                            m_strings.openCommand);
}

void CFileAssociations::UnassociateExtension(const std::wstring& extension) {
    // With an empty extension the program identifier would be the bare key name, and the tree
    // deletion below would remove it.
    if (extension.empty()) {
        return;
    }
    const std::wstring programId = GetProgramIdentifier(m_strings, extension);
    const std::wstring backupName = GetBackupValueName(m_strings);
    bool opened[2] = {};
    std::wstring backup[2];
    for (int i = 0; i < 2; ++i) {
        opened[i] = m_registry->ReadString(kRoots[i], extension, backupName, &backup[i]);
    }
    for (int i = 0; i < 2; ++i) {
        if (!opened[i]) {
            continue;
        }
        std::wstring current;
        m_registry->ReadString(kRoots[i], extension, L"", &current);
        if (!backup[i].empty()) {
            // The previous association comes back only where the extension is still ours (or
            // nobody's): a program that took the extension after us keeps it. A backup that
            // names ourselves is no association to go back to.
            bool restore =
                !IsOurs(extension, backup[i]) && (current.empty() || IsOurs(extension, current));
            if (restore) {
                // Written before the backup goes, so that a failed write loses nothing.
                if (m_registry->WriteString(kRoots[i], extension, L"", backup[i])) {
                    m_registry->DeleteValue(kRoots[i], extension, backupName);
                    // current now holds the restored value, so the check below does not delete it.
                    current = backup[i];
                }
            } else {
                m_registry->DeleteValue(kRoots[i], extension, backupName);
            }
        }
        // Example: with current ours and no backup, the default value is deleted and the extension
        // is left unassociated; another program's value is left alone.
        if (IsOurs(extension, current)) {
            m_registry->DeleteValue(kRoots[i], extension, L"");
        }
    }
    for (EClassesRoot root : kRoots) {
        // The program keys are removed from both roots, even where the extension's values could
        // not be read.
        m_registry->DeleteKeyTree(root, programId);
    }
}

void CFileAssociations::AssociateAllUnclaimed() {
    int associated = 0;
    for (const SAssocRow& row : kAssocRows) {
        if (!HasAnyAssociation(row.extension)) {
            // One icon for everything this bulk run claims, whatever the row's own.
            AssociateExtension(row.extension, GetAssocDescription(row.typeName), L"0");
            ++associated;
        }
    }
    // When nothing was claimed, no change notification is sent.
    if (associated > 0) {
        m_registry->NotifyAssociationsChanged();
    }
}

void CFileAssociations::UnassociateAll() {
    for (const SAssocRow& row : kAssocRows) {
        UnassociateExtension(row.extension);
    }
    m_registry->NotifyAssociationsChanged();
}

void CFileAssociations::ApplyChoices(const std::vector<bool>& ticked) {
    for (int i = 0; i < kAssocRowCount; ++i) {
        const SAssocRow& row = kAssocRows[i];
        // A row beyond the end of ticked counts as unticked and is unassociated.
        if (static_cast<size_t>(i) < ticked.size() && ticked[i]) {
            AssociateExtension(row.extension, GetAssocDescription(row.typeName), row.iconIndex);
        } else {
            UnassociateExtension(row.extension);
        }
    }
    // One notification is sent after all rows, even when no row changed.
    m_registry->NotifyAssociationsChanged();
}
