// The progress dialog of one extraction job (dialog 132) and, at the same time, the progress sink
// the archive library reports to. The job runs on a worker thread; the dialog's thread pumps
// messages every 50 ms, shows the display record and moves error reports into the error text.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "app/logic/error_slot.h"
#include "app/logic/progress_meter.h"
#include "app/win32/dialog.h"
#include "archive/core/archive.h"
#include "archive/core/progress.h"

class CDlgProgress : public CDialog, public IVekProgress {
  public:
    // parent: the list view, or ignored when the job is detached (the dialog then has no owner
    // and the main window stays usable).
    explicit CDlgProgress(HWND parent);
    ~CDlgProgress() override;

    void SetArchive(CVekArchive* archive) { m_archive = archive; }
    void SetTarget(const std::wstring& target) { m_target = target; }
    void SetPassword(const std::wstring& password) { m_password = password; }
    void SetDetached(int detached) { m_detached = detached; }

    // Shows the dialog and runs the job: IDOK when every selected entry was extracted, IDCANCEL
    // otherwise (failure, cancel).
    INT_PTR Run();
    // Every error line of the job, "\r\n" between them, with colour tags; empty when none.
    const std::wstring& GetErrorText() const { return m_errorText; }
    // How long the job ran, from its start (once the dialog was on screen) to the worker's end.
    DWORD GetJobMilliseconds() const { return m_jobMilliseconds; }

    // IVekProgress, called on the worker thread.
    int32_t QueryInterface(const SVekGuid& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    int32_t OnStartEntry(const SVekEntry* entry, int* skip, int* cancel) override;
    int32_t OnProgress(int64_t compressedDone, int64_t decodedDone, int* skip,
                       int* cancel) override;
    int32_t OnCompleteEntry(int errorCode) override;
    int32_t OnErrorA(int code, const char* name, const char* detail) override;
    int32_t OnError(int code, const wchar_t* name, const wchar_t* detail) override;
    int32_t OnVolumeChange(const wchar_t* volumePath) override;

  protected:
    BOOL OnInitDialog() override;
    bool OnCommand(WORD id, WORD notifyCode, HWND control) override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override;

  private:
    // What the worker computes and the dialog shows, under m_displayLock.
    struct SDisplayRecord {
        SProgressDisplay values;
        std::wstring message;
        std::wstring volume;  // a volume the library moved to, for the title; emptied when shown
    };

    static unsigned __stdcall WorkerMain(void* self);
    void AskPassword();
    void StartJob();
    void WaitForWorker(HANDLE worker);
    void PumpMessages();
    void EmptyErrorSlot();
    void RefreshDisplay();
    void FinishJob();
    void AppendErrorLine(const std::wstring& name, unsigned code);
    void SetTitle(const std::wstring& name);
    void SetTextIfChanged(int id, const std::wstring& text);

    HWND m_parent;
    CVekArchive* m_archive = nullptr;
    std::wstring m_target;
    std::wstring m_password;
    int m_detached = 0;
    std::wstring m_errorText;

    std::atomic<uint32_t> m_refCount{0};
    // Worker side only, apart from StartJob before the worker exists.
    CProgressMeter m_meter;
    std::wstring m_entryName;           // the entry between its start and its completion
    bool m_entryErrorReported = false;  // an error report named that entry
    CRITICAL_SECTION m_displayLock;
    SDisplayRecord m_display;
    ErrorSlot m_errorSlot;
    // Set by the dialog's thread, read by the worker in the sink calls.
    std::atomic<int> m_cancelRequested{0};
    // Set by the worker at every error report, kept or dropped by the slot.
    std::atomic<bool> m_errorReported{false};
    int m_extractResult = 0;  // written by the worker, read after it ended
    bool m_running = false;
    bool m_started = false;
    DWORD m_jobStartTick = 0;
    DWORD m_jobMilliseconds = 0;
    // The password came from the password dialog: the extractor forgets it when the dialog
    // has ended.
    bool m_askedPassword = false;
    // A WM_QUIT that arrived while the job ran, posted again after it.
    bool m_quitSeen = false;
    int m_quitCode = 0;
};
