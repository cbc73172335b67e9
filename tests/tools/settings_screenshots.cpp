// Draws the settings dialog's two pages and the icons of Glyphset64.dll into BMP files for the
// documentation: settings_screenshots.exe OUTPUT_FOLDER [GLYPHSET_DLL]
// It opens the real dialog, shows a few ticks without applying them (it ends with "취소"), copies
// each page from the window's own pixels, and draws the eleven icons at 32 and 16 pixels.
// scripts/lib/bmp2png.py turns the files into PNG.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <thread>
#include <vector>

#include "app/logic/language_pack.h"
#include "app/win32/dlg_setting.h"
#include "app/win32/module_folder.h"
#include "resources/resource.h"

namespace {

// A 24-bit bottom-up BMP of the bitmap's pixels.
bool WriteBmp(const std::wstring& path, HDC dc, HBITMAP bitmap, int width, int height) {
    BITMAPINFO format = {};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 24;
    const int stride = (width * 3 + 3) & ~3;
    std::vector<BYTE> pixels(static_cast<size_t>(stride) * height);
    if (::GetDIBits(dc, bitmap, 0, height, pixels.data(), &format, DIB_RGB_COLORS) != height) {
        return false;
    }
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(format.bmiHeader);
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    HANDLE out = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    bool ok = ::WriteFile(out, &file, sizeof(file), &written, nullptr) &&
              ::WriteFile(out, &format.bmiHeader, sizeof(format.bmiHeader), &written, nullptr) &&
              ::WriteFile(out, pixels.data(), static_cast<DWORD>(pixels.size()), &written, nullptr);
    ::CloseHandle(out);
    return ok;
}

// The window as it is on the screen, frame and title included.
bool CaptureWindow(HWND window, const std::wstring& path) {
    ::RedrawWindow(window, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ::Sleep(300);
    RECT rect = {};
    ::GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HDC source = ::GetWindowDC(window);
    HDC memory = ::CreateCompatibleDC(source);
    HBITMAP bitmap = ::CreateCompatibleBitmap(source, width, height);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    bool ok = WriteBmp(path, memory, bitmap, width, height);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(window, source);
    return ok;
}

HWND FindPage(HWND dialog, int controlId) {
    for (HWND child = ::FindWindowExW(dialog, nullptr, L"#32770", nullptr); child != nullptr;
         child = ::FindWindowExW(dialog, child, L"#32770", nullptr)) {
        if (::GetDlgItem(child, controlId) != nullptr) {
            return child;
        }
    }
    return nullptr;
}

HWND WaitForOwnDialog(const wchar_t* title) {
    for (int i = 0; i < 300; ++i) {
        HWND found = ::FindWindowW(L"#32770", title);
        DWORD process = 0;
        ::GetWindowThreadProcessId(found, &process);
        if (found != nullptr && process == ::GetCurrentProcessId() && ::IsWindowVisible(found)) {
            return found;
        }
        ::Sleep(50);
    }
    return nullptr;
}

void ClickTab(HWND tab, int index) {
    RECT item = {};
    ::SendMessageW(tab, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item));
    LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    ::SendMessageW(tab, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(tab, WM_LBUTTONUP, 0, at);
}

// Both pages, driven from a second thread while the dialog runs on this one.
bool CaptureSettingsDialog(const std::wstring& folder) {
    bool ok = false;
    std::thread driver([&] {
        HWND dialog = WaitForOwnDialog(L"환경 설정");
        if (dialog == nullptr) {
            return;
        }
        HWND list = ::GetDlgItem(FindPage(dialog, IDC_ASSOC_LIST), IDC_ASSOC_LIST);
        for (int row : {1, 2, 5, 6}) {  // Zip, ZipX, Alz, Rar: shown ticked, never applied
            LVITEMW item = {};
            item.stateMask = LVIS_STATEIMAGEMASK;
            item.state = INDEXTOSTATEIMAGEMASK(2);
            ::SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
        }
        ok = CaptureWindow(dialog, folder + L"\\settings-associations.bmp");
        ClickTab(::GetDlgItem(dialog, IDC_SETTING_TAB), 1);
        ok = CaptureWindow(dialog, folder + L"\\settings-explorer-menu.bmp") && ok;
        ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    ShowSettingsDialog(nullptr);
    driver.join();
    return ok;
}

// The icon groups of a module in the order an icon index counts them.
BOOL CALLBACK CollectGroup(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
    reinterpret_cast<std::vector<std::wstring>*>(param)->push_back(
        IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : name);
    return TRUE;
}

// The eleven icons in a row at 32 pixels above the same at 16, on a window-coloured ground.
// Each size is the image drawn for it, as Windows picks it (Wine's ExtractIconEx would shrink
// the 32-pixel image for the small icons).
bool DrawIconStrip(const std::wstring& library, const std::wstring& path) {
    HMODULE module = ::LoadLibraryExW(library.c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        return false;
    }
    std::vector<std::wstring> groups;
    ::EnumResourceNamesW(module, RT_GROUP_ICON, &CollectGroup, reinterpret_cast<LONG_PTR>(&groups));
    const int cell = 40;
    const int width = static_cast<int>(groups.size()) * cell + 8;
    const int height = 32 + 16 + 24;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    RECT all = {0, 0, width, height};
    ::FillRect(memory, &all, ::GetSysColorBrush(COLOR_WINDOW));
    bool ok = groups.size() == 11;
    for (size_t index = 0; index < groups.size(); ++index) {
        const int x = 8 + static_cast<int>(index) * cell;
        const int sizes[][2] = {{32, 8}, {16, 8 + 32 + 8}};
        for (const auto& size : sizes) {
            HICON icon = static_cast<HICON>(
                ::LoadImageW(module, groups[index].c_str(), IMAGE_ICON, size[0], size[0], 0));
            if (icon == nullptr) {
                ok = false;
                continue;
            }
            ::DrawIconEx(memory, x + (32 - size[0]) / 2, size[1], icon, size[0], size[0], 0,
                         nullptr, DI_NORMAL);
            ::DestroyIcon(icon);
        }
    }
    ::SelectObject(memory, old);
    ok = WriteBmp(path, memory, bitmap, width, height) && ok;
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    ::FreeLibrary(module);
    return ok;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (args == nullptr || count < 2) {
        return 2;
    }
    const std::wstring folder = args[1];
    const std::wstring library = count > 2 ? args[2] : GetModuleFolder() + L"Glyphset64.dll";
    ::LocalFree(args);

    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES;
    ::InitCommonControlsEx(&controls);
    const std::wstring language = GetModuleFolder() + L"Korean.ini";
    GetLanguagePack().Load(language.c_str(), language.c_str());

    bool ok = CaptureSettingsDialog(folder);
    ok = DrawIconStrip(library, folder + L"\\glyphset-icons.bmp") && ok;
    return ok ? 0 : 1;
}
