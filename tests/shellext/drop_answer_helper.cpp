// A second process for the drag-out handshake tests, playing Explorer's part: Explorer runs the
// folder's drag-and-drop handlers in its own process, which Wine's file browser does not do.
//
//   test_drop_answer answer FOLDER RESULT  creates the registered extension's object through COM
//       and calls Initialize with FOLDER's id list ("::drives": the computer folder, which has no
//       file-system path) and a data object holding only "FileGroupDescriptorW", as Explorer does
//       for a drop of virtual files into that folder. Writes "HRESULT MILLISECONDS" (how long
//       Initialize took) to the file RESULT.
//   test_drop_answer abandon  takes the handshake's mutex and ends without releasing it.
#include <windows.h>

#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shellext/one_format_data.h"

namespace {

const CLSID kExtensionClass = {
    0x5397C38F, 0x7884, 0x46C5, {0xB6, 0x35, 0x69, 0xB2, 0x17, 0x7E, 0x02, 0xC4}};

// Only the descriptor of one virtual file: no CF_HDROP.
IDataObject* CreateVirtualFilesData() {
    std::vector<BYTE> bytes(sizeof(FILEGROUPDESCRIPTORW));
    auto* group = reinterpret_cast<FILEGROUPDESCRIPTORW*>(bytes.data());
    group->cItems = 1;
    group->fgd[0].dwFlags = FD_FILESIZE;
    group->fgd[0].nFileSizeLow = 512;
    ::lstrcpyW(group->fgd[0].cFileName, L"###################");
    return new shelltest::COneFormatData(
        static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(CFSTR_FILEDESCRIPTORW)),
        std::move(bytes));
}

int Answer(const std::wstring& folder, const std::wstring& resultPath) {
    if (FAILED(::OleInitialize(nullptr))) {
        return 2;
    }
    IShellExtInit* init = nullptr;
    if (FAILED(::CoCreateInstance(kExtensionClass, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit,
                                  reinterpret_cast<void**>(&init)))) {
        return 3;
    }
    PIDLIST_ABSOLUTE idList = nullptr;
    if (folder == L"::drives") {
        ::SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &idList);
    } else {
        idList = ::ILCreateFromPathW(folder.c_str());
    }
    if (idList == nullptr) {
        return 4;
    }
    IDataObject* data = CreateVirtualFilesData();
    ULONGLONG start = ::GetTickCount64();
    HRESULT hr = init->Initialize(idList, data, nullptr);
    ULONGLONG elapsed = ::GetTickCount64() - start;
    data->Release();
    init->Release();
    ::ILFree(idList);
    FILE* result = _wfopen(resultPath.c_str(), L"w");
    if (result == nullptr) {
        return 5;
    }
    std::fprintf(result, "%08lX %llu\n", static_cast<unsigned long>(hr), elapsed);
    std::fclose(result);
    ::OleUninitialize();
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr || count < 2) {
        return 1;
    }
    const std::wstring command = arguments[1];
    if (command == L"answer" && count == 4) {
        return Answer(arguments[2], arguments[3]);
    }
    if (command == L"abandon") {
        HANDLE mutex = ::CreateMutexW(nullptr, FALSE, L"MarloxDragDropExtMutex");
        if (mutex == nullptr || ::WaitForSingleObject(mutex, 10000) != WAIT_OBJECT_0) {
            return 6;
        }
        ::ExitProcess(0);
    }
    return 1;
}
