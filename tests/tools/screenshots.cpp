// Draws pictures of the program as a user meets it: starts the real Marlox.exe with the command
// lines a user or Explorer would give it, brings each window into the state worth showing, and
// copies that part of the screen into a .bmp file (scripts/screenshots turns them into PNGs).
//
//   marlox_screenshots OUTPUT_FOLDER MARLOX_EXE KOREAN_ALZ BIG_ZIP ENCRYPTED_ZIP SCRATCH_FOLDER
//
// Every wait is bounded; a window that does not appear is reported and the rest goes on.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

std::wstring g_output;
std::wstring g_marlox;
int g_failures = 0;

void Fail(const wchar_t* what) {
    std::fwprintf(stderr, L"screenshots: %ls\n", what);
    ++g_failures;
}

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    DWORD start = ::GetTickCount();
    while (!condition()) {
        if (::GetTickCount() - start > timeoutMs) {
            return false;
        }
        ::Sleep(50);
    }
    return true;
}

// Marlox.exe with arguments; a start that fails is reported.
std::unique_ptr<test::CStartedProcess> Start(const std::wstring& arguments) {
    auto program = std::make_unique<test::CStartedProcess>(g_marlox, arguments);
    if (!program->Started()) {
        Fail(L"Marlox.exe did not start");
    }
    return program;
}

// Gives the program ten seconds to end by itself; one still running is then ended.
void Stop(std::unique_ptr<test::CStartedProcess>* program) {
    (*program)->Ends(10000);
    program->reset();
}

// A visible top-level window of the program with the class and a title that begins with
// titlePrefix; null after 20 seconds.
HWND WaitForWindow(const std::unique_ptr<test::CStartedProcess>& program, const wchar_t* className,
                   const std::wstring& titlePrefix) {
    return program->WaitForWindow(className, titlePrefix, test::TitleMatch::kPrefix, 20000);
}

// A 24-bit DIB section of the given size selected into a memory DC, written into a .bmp file
// when it goes.
class CPicture {
  public:
    CPicture(int width, int height, const wchar_t* name)
        : m_width(width), m_height(height), m_name(name) {
        HDC screen = ::GetDC(nullptr);
        m_dc = ::CreateCompatibleDC(screen);
        m_info.bmiHeader.biSize = sizeof(m_info.bmiHeader);
        m_info.bmiHeader.biWidth = width;
        m_info.bmiHeader.biHeight = height;
        m_info.bmiHeader.biPlanes = 1;
        m_info.bmiHeader.biBitCount = 24;
        m_info.bmiHeader.biCompression = BI_RGB;
        m_bitmap = ::CreateDIBSection(screen, &m_info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        m_old = ::SelectObject(m_dc, m_bitmap);
        ::ReleaseDC(nullptr, screen);
    }
    ~CPicture() {
        ::GdiFlush();
        DWORD rowBytes = (static_cast<DWORD>(m_width) * 3 + 3) & ~3u;
        DWORD imageBytes = rowBytes * static_cast<DWORD>(m_height);
        BITMAPFILEHEADER header = {};
        header.bfType = 0x4D42;
        header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
        header.bfSize = header.bfOffBits + imageBytes;
        std::wstring path = g_output + L"\\" + m_name + L".bmp";
        HANDLE file =
            ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (m_bits != nullptr && file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            ::WriteFile(file, &header, sizeof(header), &written, nullptr);
            ::WriteFile(file, &m_info.bmiHeader, sizeof(m_info.bmiHeader), &written, nullptr);
            ::WriteFile(file, m_bits, imageBytes, &written, nullptr);
            std::fwprintf(stdout, L"screenshots: %ls\n", m_name);
        } else {
            Fail(m_name);
        }
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);
        }
        ::SelectObject(m_dc, m_old);
        ::DeleteObject(m_bitmap);
        ::DeleteDC(m_dc);
    }
    CPicture(const CPicture&) = delete;
    CPicture& operator=(const CPicture&) = delete;

    HDC Dc() const { return m_dc; }

  private:
    int m_width;
    int m_height;
    const wchar_t* m_name;
    BITMAPINFO m_info = {};
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    void* m_bits = nullptr;
};

// Copies a rectangle of the screen into a 24-bit .bmp file.
void Capture(RECT area, const wchar_t* name) {
    int width = area.right - area.left;
    int height = area.bottom - area.top;
    if (width <= 0 || height <= 0) {
        Fail(name);
        return;
    }
    CPicture picture(width, height, name);
    HDC screen = ::GetDC(nullptr);
    ::BitBlt(picture.Dc(), 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    ::ReleaseDC(nullptr, screen);
}

void CaptureWindow(HWND window, const wchar_t* name) {
    if (window == nullptr) {
        Fail(name);
        return;
    }
    // The window has painted once it has handled the messages before this one.
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    ::Sleep(700);
    RECT area;
    ::GetWindowRect(window, &area);
    Capture(area, name);
}

void Command(HWND window, int id) {
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

void ClickButton(HWND dialog, int id) {
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

int PercentOf(HWND dialog, int id) {
    wchar_t text[32] = {};
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(::GetDlgItem(dialog, id), WM_GETTEXT, 32, reinterpret_cast<LPARAM>(text),
                          SMTO_ABORTIFHUNG, 2000, &result);
    return _wtoi(text);
}

// The main window with a Korean ALZ archive open, then its code page menu.
void MainWindowAndCodePageMenu(const std::wstring& alz) {
    auto program = Start(L"\"" + alz + L"\"");
    HWND frame = WaitForWindow(program, L"MarloxMainFrame", L"");
    if (frame != nullptr) {
        WaitUntil([&] { return ::GetWindowTextLengthW(frame) > 40; }, 10000);
        CaptureWindow(frame, L"main-window");
        Command(frame, 32785);
        HWND menu = nullptr;
        WaitUntil(
            [&] {
                menu = ::FindWindowW(L"#32768", nullptr);
                return menu != nullptr && ::IsWindowVisible(menu);
            },
            5000);
        if (menu != nullptr) {
            ::Sleep(700);
            RECT frameArea;
            RECT menuArea;
            ::GetWindowRect(frame, &frameArea);
            ::GetWindowRect(menu, &menuArea);
            RECT both;
            ::UnionRect(&both, &frameArea, &menuArea);
            Capture(both, L"code-page-menu");
            ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
            ::PostMessageW(frame, WM_CANCELMODE, 0, 0);
        } else {
            Fail(L"code page menu");
        }
        ::Sleep(300);
        ::PostMessageW(frame, WM_CLOSE, 0, 0);
    }
    Stop(&program);
}

// The progress dialog during a large extraction, stopped with "닫기".
void ProgressDialog(const std::wstring& bigZip, const std::wstring& target) {
    auto program = Start(L"/x /d \"" + target + L"\" \"" + bigZip + L"\"");
    HWND dialog = WaitForWindow(program, L"#32770", L"압축 풀기: ");
    if (dialog != nullptr) {
        WaitUntil([&] { return PercentOf(dialog, 1010) >= 20; }, 30000);
        CaptureWindow(dialog, L"progress");
        ClickButton(dialog, 1011);
    }
    Stop(&program);
}

// The password question of an encrypted ZIP, then the error list after a wrong password.
void PasswordAndErrorList(const std::wstring& encryptedZip, const std::wstring& target) {
    auto program = Start(L"/x /d \"" + target + L"\" \"" + encryptedZip + L"\"");
    HWND dialog = WaitForWindow(program, L"#32770", L"암호 입력");
    if (dialog != nullptr) {
        ::SendMessageW(::GetDlgItem(dialog, 1014), WM_SETTEXT, 0,
                       reinterpret_cast<LPARAM>(L"wrong-password"));
        CaptureWindow(dialog, L"password");
        ClickButton(dialog, IDOK);
        HWND errors = WaitForWindow(program, L"#32770", L"Marlox");
        CaptureWindow(errors, L"error-list");
        if (errors != nullptr) {
            ClickButton(errors, IDCANCEL);
            ClickButton(errors, IDOK);
        }
    }
    Stop(&program);
}

// The about box over an empty main window.
void AboutBox() {
    auto program = Start(L"");
    HWND frame = WaitForWindow(program, L"MarloxMainFrame", L"");
    if (frame != nullptr) {
        Command(frame, 57664);
        HWND about = WaitForWindow(program, L"#32770", L"프로그램 정보");
        CaptureWindow(about, L"about");
        if (about != nullptr) {
            ClickButton(about, IDOK);
        }
        ::Sleep(300);
        ::PostMessageW(frame, WM_CLOSE, 0, 0);
    }
    Stop(&program);
}

// The settings dialog (F5) over an empty main window, one picture per page. A few extensions are
// made to look associated in this prefix first, so that the list shows ticks; the dialog is
// cancelled and they are taken away again.
void SettingsDialog() {
    const wchar_t* const shown[] = {L".zip", L".zipx", L".alz", L".rar"};
    for (const wchar_t* extension : shown) {
        const std::wstring key = std::wstring(L"Software\\Classes\\") + extension;
        const std::wstring value = std::wstring(L"Marlox") + extension;
        ::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, REG_SZ, value.c_str(),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    auto program = Start(L"");
    HWND frame = WaitForWindow(program, L"MarloxMainFrame", L"");
    if (frame != nullptr) {
        Command(frame, 32793);
        HWND dialog = WaitForWindow(program, L"#32770", L"환경 설정");
        CaptureWindow(dialog, L"settings-associations");
        if (dialog != nullptr) {
            // The second tab, as the keyboard reaches it.
            HWND tab = ::GetDlgItem(dialog, 1019);
            ::PostMessageW(tab, WM_KEYDOWN, VK_RIGHT, 0);
            ::PostMessageW(tab, WM_KEYUP, VK_RIGHT, 0);
            CaptureWindow(dialog, L"settings-explorer-menu");
            ClickButton(dialog, IDCANCEL);
        }
        ::Sleep(300);
        ::PostMessageW(frame, WM_CLOSE, 0, 0);
    }
    Stop(&program);
    for (const wchar_t* extension : shown) {
        ::RegDeleteTreeW(HKEY_CURRENT_USER,
                         (std::wstring(L"Software\\Classes\\") + extension).c_str());
    }
}

BOOL CALLBACK CollectIconGroup(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR context) {
    // The icon groups have numeric names: the name is the number itself.
    reinterpret_cast<std::vector<LPWSTR>*>(context)->push_back(name);
    return TRUE;
}

// The icons of Glyphset64.dll beside the program, by icon index, at 32 pixels above the same at
// 16. Each size is the image drawn for it, as Windows picks it (Wine's ExtractIconEx would
// shrink the 32-pixel image for the small icons).
void IconStrip() {
    const std::wstring library = g_marlox.substr(0, g_marlox.rfind(L'\\') + 1) + L"Glyphset64.dll";
    HMODULE module = ::LoadLibraryExW(library.c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    std::vector<LPWSTR> groups;
    if (module != nullptr) {
        ::EnumResourceNamesW(module, RT_GROUP_ICON, &CollectIconGroup,
                             reinterpret_cast<LONG_PTR>(&groups));
    }
    if (groups.empty()) {
        Fail(L"glyphset-icons");
        return;
    }
    const int cell = 40;
    const int width = static_cast<int>(groups.size()) * cell + 8;
    const int height = 32 + 16 + 24;
    CPicture picture(width, height, L"glyphset-icons");
    RECT all = {0, 0, width, height};
    ::FillRect(picture.Dc(), &all, ::GetSysColorBrush(COLOR_WINDOW));
    for (size_t index = 0; index < groups.size(); ++index) {
        const int x = 8 + static_cast<int>(index) * cell;
        const int sizes[][2] = {{32, 8}, {16, 8 + 32 + 8}};
        for (const auto& size : sizes) {
            HICON icon = static_cast<HICON>(
                ::LoadImageW(module, groups[index], IMAGE_ICON, size[0], size[0], 0));
            if (icon == nullptr) {
                Fail(L"glyphset-icons");
                continue;
            }
            ::DrawIconEx(picture.Dc(), x + (32 - size[0]) / 2, size[1], icon, size[0], size[0], 0,
                         nullptr, DI_NORMAL);
            ::DestroyIcon(icon);
        }
    }
    ::FreeLibrary(module);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 7) {
        std::fwprintf(stderr,
                      L"usage: marlox_screenshots OUTPUT MARLOX_EXE KOREAN_ALZ BIG_ZIP "
                      L"ENCRYPTED_ZIP SCRATCH\n");
        return 2;
    }
    g_output = argv[1];
    g_marlox = argv[2];
    std::wstring scratch = argv[6];
    MainWindowAndCodePageMenu(argv[3]);
    ProgressDialog(argv[4], scratch + L"\\progress");
    PasswordAndErrorList(argv[5], scratch + L"\\password");
    AboutBox();
    SettingsDialog();
    IconStrip();
    return g_failures == 0 ? 0 : 1;
}
