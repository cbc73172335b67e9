// Times the main program's own work around the library, in-process under Wine:
//   marlox_app_bench list ARCHIVE RUNS           the library's open alone, and the list view's
//                                                OpenArchive (open and fill), medians in ms
//   marlox_app_bench extract ARCHIVE TARGET RUNS the library's extraction alone, and the same
//                                                through the progress dialog's job, medians in ms
// bench/app_bench.py makes the archives and runs it beside the command line.
#include <windows.h>

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/logic/app_settings.h"
#include "app/win32/color_log_ctrl.h"
#include "app/win32/dlg_progress.h"
#include "app/win32/main_frame.h"
#include "app/win32/message_box.h"
#include "archive/core/archive.h"

namespace {

double Now() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Time(const std::function<void()>& work) {
    double start = Now();
    work();
    return Now() - start;
}

void Pump() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

void RemoveTree(const std::wstring& folder) {
    std::wstring from = folder + L'\0';
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NO_UI;
    ::SHFileOperationW(&operation);
}

int List(const std::wstring& archive, int runs) {
    std::vector<double> open;
    std::vector<double> fill;
    for (int i = 0; i < runs; ++i) {
        CVekArchive plain;
        open.push_back(Time([&] { plain.Open(archive.c_str(), nullptr); }));
        int count =
            plain.GetExtractor() != nullptr ? plain.GetExtractor()->GetEntryList()->count : 0;
        plain.Close();

        CMainFrame frame;
        if (!frame.Create(L"")) {
            std::fwprintf(stderr, L"no main window\n");
            return 1;
        }
        Pump();
        int listed = 0;
        fill.push_back(Time([&] { listed = frame.GetView().OpenArchive(archive.c_str(), 1); }));
        int rows =
            static_cast<int>(::SendMessageW(frame.GetView().GetList(), LVM_GETITEMCOUNT, 0, 0));
        if (!listed || rows < count) {
            std::fwprintf(stderr, L"listed %d rows of %d\n", rows, count);
            return 1;
        }
    }
    std::wprintf(L"open_ms %.1f\nopen_and_fill_ms %.1f\n", Median(open), Median(fill));
    return 0;
}

int Extract(const std::wstring& archive, const std::wstring& target, int runs) {
    std::vector<double> library;
    std::vector<double> dialog;
    for (int i = 0; i < runs; ++i) {
        RemoveTree(target);
        CVekArchive plain;
        plain.Open(archive.c_str(), nullptr);
        library.push_back(Time([&] { plain.ExtractSelection(target.c_str()); }));
        plain.Close();
        RemoveTree(target);

        CVekArchive shown;
        shown.Open(archive.c_str(), nullptr);
        CDlgProgress progress(nullptr);
        progress.SetArchive(&shown);
        progress.SetTarget(target);
        // The dialog waits for its first showing (a 500 ms timer) before the job starts; that
        // wait is the dialog's, not the extraction's: the job's own time is what compares.
        INT_PTR result = progress.Run();
        dialog.push_back(progress.GetJobMilliseconds());
        if (result != IDOK) {
            std::fwprintf(stderr, L"the job failed\n");
            return 1;
        }
    }
    RemoveTree(target);
    std::wprintf(L"library_extract_ms %.1f\ndialog_extract_ms %.1f\n", Median(library),
                 Median(dialog));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES | ICC_COOL_CLASSES |
                                                           ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    LoadRichEditLibrary();
    ::OleInitialize(nullptr);
    SetMessageBoxObserver([](HWND, const std::wstring& text, const std::wstring&, UINT) {
        std::fwprintf(stderr, L"message: %ls\n", text.c_str());
        return IDOK;
    });
    if (argc == 4 && std::wstring(argv[1]) == L"list") {
        return List(argv[2], _wtoi(argv[3]));
    }
    if (argc == 5 && std::wstring(argv[1]) == L"extract") {
        return Extract(argv[2], argv[3], _wtoi(argv[4]));
    }
    std::fwprintf(stderr,
                  L"usage: marlox_app_bench list ARCHIVE RUNS | extract ARCHIVE TARGET RUNS\n");
    return 2;
}
