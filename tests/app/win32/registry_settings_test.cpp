// The settings in the real registry key the shell extension reads, checked with the registry API
// and with reg.exe as a separate process. Every test puts the key back as it found it.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/logic/app_settings.h"
#include "app/win32/registry_settings_storage.h"

namespace {

// Every helper opens this key under HKEY_CURRENT_USER; the reg.exe command line in RunRegQuery
// names the same key literally and has to stay in step with it.
const wchar_t kKey[] = L"SOFTWARE\\Marlox";

// Saves the key's values, removes the key for the test, and restores it afterwards.
class CSettingsKeyGuard {
  public:
    // When the key exists, each of its values is copied with its type and bytes; then the whole
    // tree is deleted, so the test starts with no key.
    CSettingsKeyGuard() {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            m_existed = true;
            // The enumeration stops at the first failing call, which is how the end of the list is
            // reached. The length variables are set again on each pass because the call writes
            // back the sizes it used.
            for (DWORD i = 0;; ++i) {
                wchar_t name[256];
                DWORD nameLength = 256;
                BYTE data[1024];
                DWORD size = sizeof(data);
                DWORD type = 0;
                if (::RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) !=
                    ERROR_SUCCESS) {
                    break;
                }
                // Only the size bytes the call reported are kept, not the whole 1024-byte buffer.
                m_values.push_back({name, type, std::vector<BYTE>(data, data + size)});
            }
            ::RegCloseKey(key);
        }
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    }
    // Whatever the test left is deleted first; the key is created again only when it existed
    // before, so a key that was absent stays absent.
    ~CSettingsKeyGuard() {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
        if (!m_existed) {
            return;
        }
        HKEY key = nullptr;
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr) == ERROR_SUCCESS) {
            for (const Value& value : m_values) {
                ::RegSetValueExW(key, value.name.c_str(), 0, value.type, value.data.data(),
                                 static_cast<DWORD>(value.data.size()));
            }
            ::RegCloseKey(key);
        }
    }

  private:
    struct Value {
        std::wstring name;
        DWORD type;
        std::vector<BYTE> data;
    };
    bool m_existed = false;
    std::vector<Value> m_values;
};

// Opens the key for reading only, so checking never creates it.
bool KeyExists() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(key);
    return true;
}

void SetRaw(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    // ASSERT_EQ inside a void helper returns only from SetRaw; the calling test goes on after the
    // failure is recorded.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                &key, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
    ::RegCloseKey(key);
}

void SetDword(const wchar_t* name, DWORD value) {
    // Always writes four bytes of type REG_DWORD.
    SetRaw(name, REG_DWORD, &value, sizeof(value));
}

// The value's type and its first 4 bytes; type REG_NONE when it cannot be read.
DWORD QueryDword(const wchar_t* name, DWORD* type) {
    DWORD value = 0;
    BYTE data[64] = {};
    DWORD size = sizeof(data);
    *type = REG_NONE;
    // RRF_RT_ANY reads a value of any type. Anything that is not exactly four bytes counts as
    // unreadable: an 8-byte REG_QWORD gives REG_NONE and 0. The type is set back to REG_NONE
    // because the failed call may have written it.
    if (::RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_ANY, type, data, &size) !=
            ERROR_SUCCESS ||
        size != sizeof(value)) {
        *type = REG_NONE;
        return 0;
    }
    std::memcpy(&value, data, sizeof(value));
    return value;
}

// What "reg query HKCU\SOFTWARE\Marlox" prints, run as its own process (at most 30 seconds).
std::string RunRegQuery() {
    // The pipe handles are created inheritable so the child can receive the write end.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16)) {
        return "";
    }
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into its command line, so the command is kept in a writable array,
    // not a string literal.
    wchar_t commandLine[] = L"reg.exe query HKCU\\SOFTWARE\\Marlox";
    BOOL started = ::CreateProcessW(nullptr, commandLine, nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                    nullptr, nullptr, &startup, &process);
    ::CloseHandle(writeEnd);
    std::string output;
    if (started) {
        // The output is far smaller than the pipe, so the process never blocks on writing it.
        ::WaitForSingleObject(process.hProcess, 30000);
        DWORD available = 0;
        while (::PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) &&
               available > 0) {
            char buffer[4096];
            DWORD done = 0;
            if (!::ReadFile(readEnd, buffer, sizeof(buffer), &done, nullptr) || done == 0) {
                break;
            }
            output.append(buffer, done);
        }
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(readEnd);
    // Empty when the pipe or the process could not be created.
    return output;
}

// The REG_DWORD lines of reg's output: "    name    REG_DWORD    0x64".
std::map<std::string, DWORD> ParseRegQueryDwords(const std::string& output) {
    std::map<std::string, DWORD> values;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name;
        std::string type;
        std::string data;
        // Lines with fewer than three fields, such as the key's header line and blank lines, fail
        // the extraction and are skipped.
        if (fields >> name >> type >> data && type == "REG_DWORD") {
            // Base 16 accepts the "0x" prefix: "0x64" gives 100, and "0xffffffec" gives
            // 4294967276, which the test casts back to -20.
            values[name] = static_cast<DWORD>(std::strtoul(data.c_str(), nullptr, 16));
        }
    }
    return values;
}

// The wide name is used with the registry API; the narrow name is the map key and the text in
// failure messages.
struct SExpected {
    const wchar_t* name;
    const char* narrowName;
    int32_t value;
};

TEST(RegistrySettings, FirstStartCreatesTheKeyAndExitWritesAllNineteenValues) {
    CSettingsKeyGuard guard;
    ASSERT_FALSE(KeyExists());

    CRegistrySettingsStorage storage;
    AppSettings settings;
    settings.Load(&storage);
    // Loading alone is enough to create the key, before anything is saved.
    EXPECT_TRUE(KeyExists());  // opening for the load already creates it
    EXPECT_EQ(settings.nWindowR, 800);
    // A negative value must survive the round trip through an unsigned DWORD.
    settings.nWindowL = -20;  // a window on a monitor left of the primary one
    // setupMode is set so the test can check below that it is never written to the registry.
    settings.setupMode = 1;
    settings.Save(&storage);

    const SExpected expected[] = {
        {L"nWindowL", "nWindowL", -20},
        {L"nWindowT", "nWindowT", 100},
        {L"nWindowR", "nWindowR", 800},
        {L"nWindowB", "nWindowB", 600},
        {L"bIsMaximized", "bIsMaximized", 0},
        {L"bSaveCodepage", "bSaveCodepage", 0},
        {L"nCodePage", "nCodePage", 0},
        {L"bHidePassword", "bHidePassword", 1},
        {L"bShell_Archive_ExtractHere", "bShell_Archive_ExtractHere", 1},
        {L"bShell_Archive_ExtractAuto", "bShell_Archive_ExtractAuto", 1},
        {L"bShell_Archive_ExtractSubFolder", "bShell_Archive_ExtractSubFolder", 0},
        {L"bShell_Archive_OpenMarlox", "bShell_Archive_OpenMarlox", 1},
        {L"bShell_Archive_Zip", "bShell_Archive_Zip", 1},
        {L"bShell_Archive_MultiFolder", "bShell_Archive_MultiFolder", 1},
        {L"bShell_Archive_7ZipUI", "bShell_Archive_7ZipUI", 1},
        {L"bShell_Folder_NewFolder", "bShell_Folder_NewFolder", 1},
        {L"bShell_Folder_OpenCmd", "bShell_Folder_OpenCmd", 0},
        {L"bShell_ShowSubmenu", "bShell_ShowSubmenu", 0},
        {L"bShell_HideIcon", "bShell_HideIcon", 0},
    };
    std::map<std::string, DWORD> listed = ParseRegQueryDwords(RunRegQuery());
    // Exactly nineteen REG_DWORD lines, so the save writes no DWORD value beyond this table.
    EXPECT_EQ(listed.size(), std::size(expected));
    for (const SExpected& e : expected) {
        DWORD type = 0;
        EXPECT_EQ(static_cast<int32_t>(QueryDword(e.name, &type)), e.value) << e.narrowName;
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << e.narrowName;
        // The count is checked before listed[] is read, because operator[] would add a missing
        // name as 0.
        EXPECT_EQ(listed.count(e.narrowName), 1u) << e.narrowName;
        EXPECT_EQ(static_cast<int32_t>(listed[e.narrowName]), e.value) << e.narrowName;
    }
    DWORD type = 0;
    QueryDword(L"setupMode", &type);
    EXPECT_EQ(type, static_cast<DWORD>(REG_NONE));

    AppSettings reloaded;
    reloaded.Load(&storage);
    EXPECT_EQ(reloaded.nWindowL, -20);
}

// With bSaveCodepage at 0, the stored 949 is not loaded and the code page starts at 0; a save
// still writes the current code page.
TEST(RegistrySettings, TheCodePageComesBackOnlyWhenKept) {
    CSettingsKeyGuard guard;
    CRegistrySettingsStorage storage;
    SetDword(L"bSaveCodepage", 0);
    SetDword(L"nCodePage", 949);
    AppSettings settings;
    settings.Load(&storage);
    EXPECT_EQ(settings.nCodePage, 0);
    settings.nCodePage = 936;
    settings.Save(&storage);
    DWORD type = 0;
    EXPECT_EQ(QueryDword(L"nCodePage", &type), 936u);

    // With bSaveCodepage at 1, the stored code page comes back on load.
    SetDword(L"bSaveCodepage", 1);
    SetDword(L"nCodePage", 932);
    AppSettings kept;
    kept.Load(&storage);
    EXPECT_EQ(kept.nCodePage, 932);
}

TEST(RegistrySettings, ValuesThatAreNoNumberAreIgnoredAndReplacedAtSave) {
    CSettingsKeyGuard guard;
    const wchar_t text[] = L"1234";
    // A string of digits is 10 bytes with its terminator and is not read as a number.
    SetRaw(L"nWindowL", REG_SZ, text, sizeof(text));
    const wchar_t digit[] = L"7";  // with its terminator exactly 4 bytes
    // Even a string of exactly four bytes is rejected: nWindowT falls back to its default of 100.
    SetRaw(L"nWindowT", REG_SZ, digit, sizeof(digit));
    const BYTE shortData[] = {0x10, 0x02};
    // Two bytes are too short, so nWindowR keeps its default of 800.
    SetRaw(L"nWindowR", REG_BINARY, shortData, sizeof(shortData));
    const BYTE fourBytes[] = {0x10, 0x02, 0x00, 0x00};
    SetRaw(L"nWindowB", REG_BINARY, fourBytes, sizeof(fourBytes));
    const unsigned long long wide = 1;
    // An 8-byte REG_QWORD is rejected, so bIsMaximized keeps its default of 0.
    SetRaw(L"bIsMaximized", REG_QWORD, &wide, sizeof(wide));

    CRegistrySettingsStorage storage;
    AppSettings settings;
    settings.Load(&storage);
    EXPECT_EQ(settings.nWindowL, 100);
    EXPECT_EQ(settings.nWindowT, 100);
    EXPECT_EQ(settings.nWindowR, 800);
    // Read little-endian: 0x10 + 0x02 x 256 = 528 = 0x210.
    EXPECT_EQ(settings.nWindowB, 0x210);  // four bytes of a number: the type is not asked
    EXPECT_EQ(settings.bIsMaximized, 0);

    settings.Save(&storage);
    // Each rejected value is rewritten as a REG_DWORD at save; nWindowB is left out because it was
    // already read as a number.
    for (const wchar_t* name : {L"nWindowL", L"nWindowT", L"nWindowR", L"bIsMaximized"}) {
        DWORD type = 0;
        QueryDword(name, &type);
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    }
    DWORD type = 0;
    // The string "1234" is gone: nWindowL now holds the default 100.
    EXPECT_EQ(QueryDword(L"nWindowL", &type), 100u);
}

}  // namespace
