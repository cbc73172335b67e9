// File associations: the seventeen extensions the program can be the opening program of, the
// names an association is made of, and the rules that make, test and remove one while keeping
// and restoring whatever association was there before. The registry is behind IClassesRegistry,
// so the rules are the same code on Windows and in the Linux tests.
#pragma once

#include <string>
#include <vector>

// One row of the extension table.
struct SAssocRow {
    const wchar_t* typeName;   // shown in the settings list and in the description
    const wchar_t* extension;  // with its dot
    const wchar_t* iconIndex;  // icon of Glyphset64.dll, as the text the icon reference takes
};

// The table, in the order the settings list shows it.
constexpr int kAssocRowCount = 17;
extern const SAssocRow kAssocRows[kAssocRowCount];

// The program-wide strings of an association, made from the running program's full path.
struct SAssocStrings {
    std::wstring openCommand;      // "C:\...\Marlox.exe" "%1"
    std::wstring iconLibraryPath;  // C:\...\Glyphset64.dll
    std::wstring keyName;          // Marlox
};
SAssocStrings MakeAssocStrings(const std::wstring& programPath);

// Marlox.zip for .zip.
std::wstring GetProgramIdentifier(const SAssocStrings& strings, const std::wstring& extension);
// Marlox_bak: where an extension keeps the association it had before ours.
std::wstring GetBackupValueName(const SAssocStrings& strings);
// Marlox File(Zip).
std::wstring GetAssocDescription(const std::wstring& typeName);
// C:\...\Glyphset64.dll,1.
std::wstring GetIconReference(const SAssocStrings& strings, const std::wstring& iconIndex);

// The two places an association is written to.
enum class EClassesRoot {
    kUserClasses,  // HKEY_CURRENT_USER\Software\Classes
    kClassesRoot,  // HKEY_CLASSES_ROOT
};

// The registry as the association rules use it. Key paths are relative to the root; an empty
// value name is the key's default value.
class IClassesRegistry {
  public:
    virtual ~IClassesRegistry() = default;
    // Opens root\key, creating it empty when it is missing, and reads the string value name into
    // *text (empty when the value is missing or not a string). False when the key can be neither
    // opened nor created.
    virtual bool ReadString(EClassesRoot root, const std::wstring& key, const std::wstring& name,
                            std::wstring* text) = 0;
    // Writes a string value, creating the key when it is missing; false when that fails.
    virtual bool WriteString(EClassesRoot root, const std::wstring& key, const std::wstring& name,
                             const std::wstring& text) = 0;
    // Opens or creates root\key; false when neither works.
    virtual bool CreateKey(EClassesRoot root, const std::wstring& key) = 0;
    virtual void DeleteValue(EClassesRoot root, const std::wstring& key,
                             const std::wstring& name) = 0;
    // Deletes root\key and everything below it.
    virtual void DeleteKeyTree(EClassesRoot root, const std::wstring& key) = 0;
    // Tells the shell that associations changed, so that Explorer shows the new icons.
    virtual void NotifyAssociationsChanged() = 0;
};

// The operations on the associations of one program. Nothing is reported to the user: a key or
// value that cannot be written stays as it was and the operation goes on with the next step, so
// that the HKEY_CURRENT_USER copy works even where HKEY_CLASSES_ROOT is closed to the user.
class CFileAssociations {
  public:
    CFileAssociations(IClassesRegistry* registry, SAssocStrings strings);

    const SAssocStrings& GetStrings() const { return m_strings; }

    // Whether the extension opens with this program: the user's own default value names it, or
    // the user has none and the machine's names it. Creates missing extension keys, empty.
    bool IsAssociatedWithUs(const std::wstring& extension);
    // Whether either root has a default value for the extension.
    bool HasAnyAssociation(const std::wstring& extension);

    // Makes the extension ours under both roots, keeping the previous default value under the
    // backup name (unless it is ours already), and writes the program identifier's key tree.
    void AssociateExtension(const std::wstring& extension, const std::wstring& description,
                            const std::wstring& iconIndex);
    // Undoes AssociateExtension: the backed-up association comes back, our default value and
    // our program identifier's key trees go.
    void UnassociateExtension(const std::wstring& extension);

    // "/regdefault": every extension of the table that no program has yet, with icon "0".
    void AssociateAllUnclaimed();
    // "/unregall": every extension of the table unassociated.
    void UnassociateAll();
    // The settings list's choices, one flag per row of the table: ticked rows associated with
    // their own icons, the others unassociated.
    void ApplyChoices(const std::vector<bool>& ticked);

  private:
    bool IsOurs(const std::wstring& extension, const std::wstring& value) const;
    void WriteProgramKeys(EClassesRoot root, const std::wstring& programId,
                          const std::wstring& description, const std::wstring& iconIndex);

    IClassesRegistry* m_registry;
    SAssocStrings m_strings;
};
