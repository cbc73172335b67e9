/*
 * Runs the process from the raw command line through InitInstance, Run and ExitInstance.
 * InitInstance either runs a stand-alone switch and returns false before OLE or any window exists,
 * or starts OLE and creates the main frame. Run then feeds that frame, offering each message to
 * its shortcuts first. The frame is destroyed before the settings are saved and before OLE is shut
 * down, so the window's state reaches the settings and OLE outlives the window.
 */
#include "app/win32/marlox_app.h"

#include <commctrl.h>
#include <ole2.h>

#include <clocale>
#include <utility>

#include "app/logic/app_settings.h"
#include "app/logic/language_pack.h"
#include "app/win32/color_log_ctrl.h"
#include "app/win32/maintenance_tasks.h"
#include "app/win32/message_box.h"
#include "app/win32/module_folder.h"
#include "app/win32/program_texts.h"
#include "app/win32/registry_settings_storage.h"
#include "resources/resource.h"

namespace {

// With a zero buffer length LoadStringW stores in text a pointer to the read-only resource text
// and returns its length. That text need not end in a null, so the length bounds the copy; a
// missing string gives empty.
std::wstring LoadResourceString(UINT id) {
    const wchar_t* text = nullptr;
    int length =
        ::LoadStringW(::GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&text), 0);
    return length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
}

// Runs the maintenance task of a stand-alone switch; the process ends afterwards in every case.
void RunStandAloneSwitch(EStandAloneSwitch which) {
    // A task that the process left empty is skipped, so the switch still ends the process without
    // doing anything.
    SMaintenanceTasks& tasks = GetMaintenanceTasks();
    switch (which) {
        case EStandAloneSwitch::kRegisterDefault:
            if (tasks.registerDefaultAssociations) {
                tasks.registerDefaultAssociations();
            }
            break;
        case EStandAloneSwitch::kUnregisterAll:
            if (tasks.unregisterAllAssociations) {
                tasks.unregisterAllAssociations();
            }
            break;
        case EStandAloneSwitch::kSetup:
            // setupMode is set before the dialog runs and is written with the other settings when
            // ExitInstance saves them; the owner is null because no window exists yet.
            GetSettings().setupMode = 1;
            if (tasks.showSettingsDialog) {
                tasks.showSettingsDialog(nullptr);
            }
            break;
        case EStandAloneSwitch::kNone:
            break;
    }
}

}  // namespace

// Examples: L"\"C:\\p q\\a.exe\"  /setup" gives "/setup"; L"a.exe\t/x y" gives "/x y". An opening
// quote that is never closed swallows the whole line and gives empty, and null also gives empty.
std::wstring GetRawCommandLine(const wchar_t* fullCommandLine) {
    if (fullCommandLine == nullptr) {
        return std::wstring();
    }
    const wchar_t* p = fullCommandLine;
    // The program name: up to the closing quote when it starts with one, else up to a blank.
    if (*p == L'"') {
        ++p;
        while (*p != L'\0' && *p != L'"') {
            ++p;
        }
        if (*p == L'"') {
            ++p;
        }
    } else {
        while (*p != L'\0' && *p != L' ' && *p != L'\t') {
            ++p;
        }
    }
    // Only the blanks right after the program name are skipped; trailing blanks stay, so "a.exe
    // /setup " matches no switch.
    while (*p == L' ' || *p == L'\t') {
        ++p;
    }
    return std::wstring(p);
}

CMarloxApp::CMarloxApp(std::wstring rawCommandLine) : m_rawCommandLine(std::move(rawCommandLine)) {}

CMarloxApp::~CMarloxApp() {
    m_frame.reset();
    if (m_oleInitialized) {
        ::OleUninitialize();
    }
}

bool CMarloxApp::InitInstance() {
    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_USEREX_CLASSES | ICC_COOL_CLASSES |
                     ICC_INTERNET_CLASSES | ICC_PAGESCROLLER_CLASS | ICC_NATIVEFNTCTL_CLASS |
                     ICC_STANDARD_CLASSES | ICC_LINK_CLASS;
    ::InitCommonControlsEx(&controls);
    // The error list's coloured text is a rich-edit control.
    LoadRichEditLibrary();

    // GetModuleFolder ends with a backslash, so plain concatenation names the file beside the
    // program.
    const std::wstring language = GetModuleFolder() + L"Korean.ini";
    GetLanguagePack().Load(language.c_str(), language.c_str());

    CRegistrySettingsStorage storage;
    GetSettings().Load(&storage);

    // This check comes after the language file and settings are loaded, so the tasks see both. It
    // also comes before OleInitialize, so this early return leaves m_oleInitialized false and the
    // destructor skips OleUninitialize.
    EStandAloneSwitch standAlone = FindStandAloneSwitch(m_rawCommandLine.c_str());
    if (standAlone != EStandAloneSwitch::kNone) {
        RunStandAloneSwitch(standAlone);
        return false;
    }

    // The list's dates (and their 오전/오후) follow the user's locale.
    std::setlocale(LC_ALL, "");

    if (FAILED(::OleInitialize(nullptr))) {
        ShowMessageBox(nullptr, LoadResourceString(IDP_OLE_INIT_FAILED), GetProgramTitle());
        return false;
    }
    // Set only after success, so the destructor pairs exactly one OleUninitialize with the
    // successful OleInitialize.
    m_oleInitialized = true;

    m_frame = std::make_unique<CMainFrame>();
    m_frame->SetQuitOnDestroy(true);
    // A frame that failed to create is destroyed here, while OLE is still running.
    if (!m_frame->Create(m_rawCommandLine)) {
        m_frame.reset();
        return false;
    }
    return true;
}

int CMarloxApp::Run() {
    MSG message = {};
    for (;;) {
        // GetMessageW returns 0 on WM_QUIT, whose wParam is the quit code, and -1 on an error,
        // which ends the loop with code 1.
        BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            return static_cast<int>(message.wParam);
        }
        if (got == -1) {
            return 1;
        }
        // A message the frame turned into a shortcut command is neither translated nor dispatched
        // again.
        if (m_frame != nullptr && m_frame->TranslateAccelerators(&message)) {
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

void CMarloxApp::ExitInstance() {
    // A window still there (the loop ended by another road than its closing) records its state
    // as it goes, before the settings are written.
    m_frame.reset();
    CRegistrySettingsStorage storage;
    GetSettings().Save(&storage);
}
