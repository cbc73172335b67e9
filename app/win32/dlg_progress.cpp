#include "app/win32/dlg_progress.h"

#include <commctrl.h>
#include <process.h>

#include <vector>

#include "app/logic/error_texts.h"
#include "app/logic/language_pack.h"
#include "app/logic/path_helpers.h"
#include "app/win32/dlg_password.h"
#include "archive/core/entry.h"
#include "resources/resource.h"

namespace {

constexpr UINT_PTR kStartTimer = 1;
constexpr UINT kStartTimerPeriod = 500;
// The dialog's thread never waits on the worker longer than this before it handles its
// messages again.
constexpr DWORD kWaitStep = 50;

class CLock {
  public:
    explicit CLock(CRITICAL_SECTION* section) : m_section(section) {
        ::EnterCriticalSection(m_section);
    }
    ~CLock() { ::LeaveCriticalSection(m_section); }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

  private:
    CRITICAL_SECTION* m_section;
};

std::wstring FromAnsi(const char* text) {
    if (text == nullptr || *text == '\0') {
        return std::wstring();
    }
    int length = ::MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) {
        return std::wstring();
    }
    std::vector<wchar_t> wide(static_cast<size_t>(length));
    ::MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, wide.data(), length);
    return wide.data();
}

std::wstring ControlText(HWND control) {
    int length = ::GetWindowTextLengthW(control);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int copied = ::GetWindowTextW(control, &text[0], length + 1);
    text.resize(static_cast<size_t>(copied < 0 ? 0 : copied));
    return text;
}

}  // namespace

CDlgProgress::CDlgProgress(HWND parent) : CDialog(IDD_PROGRESS), m_parent(parent) {
    ::InitializeCriticalSection(&m_displayLock);
}

CDlgProgress::~CDlgProgress() {
    ::DeleteCriticalSection(&m_displayLock);
}

INT_PTR CDlgProgress::Run() {
    // A detached job (a drop into Explorer) gets no owner at all rather than the desktop window:
    // the modal loop would disable its owner, and the desktop must never be disabled.
    INT_PTR result = DoModal(m_detached ? nullptr : m_parent);
    // A password typed for this job is not kept beyond it, also when the dialog was closed
    // before the job started.
    if (m_askedPassword && m_archive != nullptr) {
        m_archive->SetPassword(nullptr);
        m_askedPassword = false;
    }
    return result;
}

// IVekProgress ----------------------------------------------------------------------------------

int32_t CDlgProgress::QueryInterface(const SVekGuid& iid, void** out) {
    if (out == nullptr) {
        return VEK_E_NOINTERFACE;
    }
    if (!(iid == IVekProgress::kIid)) {
        *out = nullptr;
        return VEK_E_NOINTERFACE;
    }
    *out = static_cast<IVekProgress*>(this);
    AddRef();
    return VEK_S_OK;
}

uint32_t CDlgProgress::AddRef() {
    return m_refCount.fetch_add(1) + 1;
}

uint32_t CDlgProgress::Release() {
    // The dialog belongs to whoever shows it; the count never destroys it.
    return m_refCount.fetch_sub(1) - 1;
}

int32_t CDlgProgress::OnStartEntry(const SVekEntry* entry, int*, int* cancel) {
    try {
        DWORD now = ::GetTickCount();
        m_entryName = entry != nullptr && entry->name != nullptr ? entry->name : L"";
        m_entryErrorReported = false;
        {
            CLock lock(&m_displayLock);
            m_display.message = m_entryName;
            if (entry != nullptr) {
                m_meter.StartEntry(static_cast<int64_t>(entry->packedSize),
                                   static_cast<int64_t>(entry->size), now);
            }
        }
    } catch (...) {
        // Nothing may unwind into the library; a display or a line is lost at worst.
    }
    if (m_cancelRequested.load() && cancel != nullptr) {
        *cancel = 1;
    }
    return 0;
}

int32_t CDlgProgress::OnProgress(int64_t compressedDone, int64_t decodedDone, int*, int* cancel) {
    try {
        DWORD now = ::GetTickCount();
        // Decoders report after every chunk; the display and the cancel request are looked at
        // every 200 ms, which bounds how long a cancel takes to act.
        if (!m_meter.TakeUpdateTurn(now)) {
            return 0;
        }
        {
            CLock lock(&m_displayLock);
            m_display.values = m_meter.Compute(compressedDone, decodedDone, now);
        }
    } catch (...) {
        // Nothing may unwind into the library; a display or a line is lost at worst.
    }
    if (m_cancelRequested.load() && cancel != nullptr) {
        *cancel = 1;
    }
    return 0;
}

int32_t CDlgProgress::OnCompleteEntry(int errorCode) {
    try {
        if (errorCode == 0) {
            DWORD now = ::GetTickCount();
            CLock lock(&m_displayLock);
            m_display.values = m_meter.ComputeFinished(now);
        }
        m_meter.FinishEntry();
        // Most decoding failures (a wrong password, a CRC error, damaged data) reach the host only
        // as the completion's code. Each failed entry gets its line; one the library has already
        // reported gets no second line.
        if (errorCode != 0 && !m_entryErrorReported) {
            OnError(errorCode, m_entryName.c_str(), nullptr);
        }
    } catch (...) {
        // Nothing may unwind into the library; a display or a line is lost at worst.
    }
    return 0;
}

int32_t CDlgProgress::OnErrorA(int code, const char* name, const char* detail) {
    try {
        std::wstring wideName = FromAnsi(name);
        std::wstring wideDetail = FromAnsi(detail);
        return OnError(code, wideName.c_str(), wideDetail.c_str());
    } catch (...) {
        // Nothing may unwind into the library; a display or a line is lost at worst.
    }
    return 0;
}

int32_t CDlgProgress::OnError(int code, const wchar_t* name, const wchar_t* detail) {
    // Noted before the slot may have to drop the report: a job with an error never ends as a
    // success, even when its line could not be shown.
    m_errorReported.store(true);
    m_entryErrorReported = true;
    try {
        m_errorSlot.Fill(static_cast<unsigned>(code), name != nullptr ? name : L"",
                         detail != nullptr ? detail : L"");
    } catch (...) {
        // Nothing may unwind into the library; the job still counts as failed.
    }
    return 0;
}

int32_t CDlgProgress::OnVolumeChange(const wchar_t* volumePath) {
    try {
        CLock lock(&m_displayLock);
        m_display.volume = GetFileNamePart(volumePath != nullptr ? volumePath : L"");
    } catch (...) {
        // Nothing may unwind into the library; a display or a line is lost at worst.
    }
    return 0;
}

// The dialog -----------------------------------------------------------------------------------

BOOL CDlgProgress::OnInitDialog() {
    ::SendDlgItemMessageW(m_hwnd, IDC_PROGRESS_TOTAL, PBM_SETRANGE32, 0, 100);
    ::SendDlgItemMessageW(m_hwnd, IDC_PROGRESS_CURRENT, PBM_SETRANGE32, 0, 100);
    if (m_archive != nullptr && m_archive->IsEncrypted()) {
        if (!m_password.empty()) {
            m_archive->SetPassword(m_password.c_str());
        } else {
            AskPassword();
        }
    }
    SetTitle(GetFileNamePart(m_archive != nullptr ? m_archive->GetPath() : std::wstring()));
    RefreshDisplay();
    ::SetTimer(m_hwnd, kStartTimer, kStartTimerPeriod, nullptr);
    return TRUE;
}

void CDlgProgress::AskPassword() {
    CDlgPassword dialog;
    // Owned by this dialog, not yet visible: the password dialog's end must re-enable this
    // dialog, never the main window this one keeps disabled.
    if (dialog.Ask(m_hwnd) == IDOK) {
        m_archive->SetPassword(dialog.GetPassword().c_str());
        m_askedPassword = true;
    }
}

bool CDlgProgress::OnCommand(WORD id, WORD notifyCode, HWND control) {
    switch (id) {
        case IDC_PROGRESS_START:
            StartJob();
            return true;
        case IDC_PROGRESS_CLOSE:
            if (m_running) {
                m_cancelRequested.store(1);
            } else {
                EndDialog(IDCANCEL);
            }
            return true;
        case IDCANCEL:
            // Escape does not stop a running job; "닫기" does.
            if (!m_running) {
                EndDialog(IDCANCEL);
            }
            return true;
        case IDOK:
            // Only the job's end closes the dialog with IDOK.
            return true;
        default:
            return CDialog::OnCommand(id, notifyCode, control);
    }
}

INT_PTR CDlgProgress::OnMessage(UINT message, WPARAM wParam, LPARAM, bool* handled) {
    *handled = false;
    switch (message) {
        case WM_TIMER:
            if (wParam == kStartTimer && ::IsWindowVisible(m_hwnd)) {
                ::KillTimer(m_hwnd, kStartTimer);
                ::PostMessageW(m_hwnd, WM_COMMAND, MAKEWPARAM(IDC_PROGRESS_START, BN_CLICKED), 0);
            }
            *handled = true;
            return TRUE;
        case WM_CLOSE:
            // The title bar's close box asks the running job to stop, as "닫기" does.
            if (m_running) {
                m_cancelRequested.store(1);
                *handled = true;
                return TRUE;
            }
            return 0;
        case WM_SYSCOMMAND: {
            HWND main = m_parent != nullptr ? ::GetAncestor(m_parent, GA_ROOT) : nullptr;
            if (m_detached || main == nullptr) {
                return 0;
            }
            // The dialog goes with the main window it belongs to: minimising the owner hides
            // the dialog, and restoring either brings both back.
            UINT command = static_cast<UINT>(wParam & 0xFFF0);
            if (command == SC_MINIMIZE) {
                ::ShowWindow(main, SW_MINIMIZE);
                *handled = true;
                return TRUE;
            }
            if (command == SC_RESTORE && ::IsIconic(main)) {
                ::ShowWindow(main, SW_RESTORE);
                *handled = true;
                return TRUE;
            }
            return 0;
        }
        default:
            return 0;
    }
}

void CDlgProgress::StartJob() {
    // A job runs once; the hidden start button cannot start another.
    if (m_started) {
        return;
    }
    m_started = true;

    int64_t totalPacked = kProgressUnknown;
    int64_t total = kProgressUnknown;
    IVekExtractor* extractor = m_archive != nullptr ? m_archive->GetExtractor() : nullptr;
    if (m_archive == nullptr || !m_archive->GetSelectionSizes(&totalPacked, &total)) {
        totalPacked = kProgressUnknown;
        total = kProgressUnknown;
    }
    // The extractor holds the sink by a counted reference; the two taken here keep the count
    // from ever reaching 0 through the extractor's releases.
    AddRef();
    AddRef();
    if (extractor != nullptr) {
        extractor->SetProgressSink(static_cast<IVekProgress*>(this));
    }
    m_jobStartTick = ::GetTickCount();
    m_meter.StartJob(totalPacked, total, m_jobStartTick);
    m_running = true;
    m_cancelRequested.store(0);

    HANDLE worker = nullptr;
    if (m_archive != nullptr) {
        worker = reinterpret_cast<HANDLE>(
            ::_beginthreadex(nullptr, 0, &CDlgProgress::WorkerMain, this, 0, nullptr));
    }
    if (worker != nullptr) {
        WaitForWorker(worker);
        ::CloseHandle(worker);
    } else {
        m_extractResult = 0;
    }
    m_jobMilliseconds = ::GetTickCount() - m_jobStartTick;
    FinishJob();
}

unsigned __stdcall CDlgProgress::WorkerMain(void* self) {
    auto* dialog = static_cast<CDlgProgress*>(self);
    // The worker only runs the library; everything it tells the dialog goes through the
    // display record and the error slot.
    try {
        dialog->m_extractResult = dialog->m_archive->ExtractSelection(dialog->m_target.c_str());
    } catch (...) {
        // An exception must not end the process from a thread; the job has failed.
        dialog->m_extractResult = 0;
    }
    return 0;
}

void CDlgProgress::WaitForWorker(HANDLE worker) {
    for (;;) {
        DWORD waited = ::WaitForSingleObject(worker, kWaitStep);
        PumpMessages();
        EmptyErrorSlot();
        RefreshDisplay();
        if (waited != WAIT_TIMEOUT) {
            return;
        }
    }
}

void CDlgProgress::PumpMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The job must end first; the quit request is passed on after it.
            m_quitSeen = true;
            m_quitCode = static_cast<int>(message.wParam);
            continue;
        }
        // Tab, Space, Enter and Escape work in the dialog as they do in its own modal loop.
        if (m_hwnd != nullptr && ::IsDialogMessageW(m_hwnd, &message)) {
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

void CDlgProgress::EmptyErrorSlot() {
    unsigned code = 0;
    std::wstring name;
    std::wstring detail;
    if (!m_errorSlot.Take(&code, &name, &detail)) {
        return;
    }
    // The detail is not shown: the library never sends one.
    AppendErrorLine(name, code);
}

void CDlgProgress::AppendErrorLine(const std::wstring& name, unsigned code) {
    if (!m_errorText.empty()) {
        m_errorText += L"\r\n";
    }
    m_errorText += FormatErrorLine(name, code);
    CLock lock(&m_displayLock);
    m_display.message = name + L"(" + ::GetErrorText(code) + L")";
}

void CDlgProgress::RefreshDisplay() {
    if (m_hwnd == nullptr) {
        return;
    }
    SDisplayRecord shown;
    {
        CLock lock(&m_displayLock);
        shown.values = m_display.values;
        shown.message = m_display.message;
        shown.volume.swap(m_display.volume);
    }
    // Texts before bars: a themed bar that moves repaints the dialog's background behind it, and
    // under Wine that swallowed the repaint of the total percentage set just before it.
    SetTextIfChanged(IDC_PROGRESS_CURRENT_PERCENT, shown.values.currentPercentText);
    SetTextIfChanged(IDC_PROGRESS_CURRENT_TIME, shown.values.currentTimeText);
    SetTextIfChanged(IDC_PROGRESS_TOTAL_PERCENT, shown.values.totalPercentText);
    SetTextIfChanged(IDC_PROGRESS_TIME, shown.values.timeText);
    SetTextIfChanged(IDC_PROGRESS_MESSAGE, shown.message);
    ::SendDlgItemMessageW(m_hwnd, IDC_PROGRESS_CURRENT, PBM_SETPOS,
                          static_cast<WPARAM>(shown.values.currentPercent), 0);
    ::SendDlgItemMessageW(m_hwnd, IDC_PROGRESS_TOTAL, PBM_SETPOS,
                          static_cast<WPARAM>(shown.values.totalPercent), 0);
    if (!shown.volume.empty()) {
        SetTitle(shown.volume);
    }
}

void CDlgProgress::FinishJob() {
    EmptyErrorSlot();
    m_running = false;
    IVekExtractor* extractor = m_archive != nullptr ? m_archive->GetExtractor() : nullptr;
    if (extractor != nullptr) {
        // The extractor outlives this dialog: it must not keep a sink that is about to go.
        extractor->SetProgressSink(nullptr);
    }
    if (m_quitSeen) {
        ::PostQuitMessage(m_quitCode);
    }
    if (m_hwnd == nullptr) {
        return;
    }
    RefreshDisplay();
    if (m_cancelRequested.load()) {
        ::PostMessageW(m_hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return;
    }
    // A run can fail without naming any entry (a target folder the library refuses, a volume
    // that does not open): the job still fails, and the list says why.
    bool failed = m_extractResult == 0 || m_errorReported.load();
    if (failed && m_errorText.empty()) {
        unsigned code = 0;
        if (extractor != nullptr) {
            code = extractor->GetLastErrorCode();
        } else if (m_archive != nullptr) {
            code = m_archive->GetLastErrorCode();
        }
        AppendErrorLine(GetFileNamePart(m_archive != nullptr ? m_archive->GetPath() : L""), code);
    }
    if (!m_errorText.empty()) {
        EndDialog(IDCANCEL);
        return;
    }
    SetItemText(IDC_PROGRESS_MESSAGE, GetLanguagePack().GetText(L"TEXT_PROGRESS_COMPLETE").c_str());
    EndDialog(IDOK);
}

void CDlgProgress::SetTitle(const std::wstring& name) {
    std::wstring title = L"압축 풀기: " + name;
    ::SetWindowTextW(m_hwnd, title.c_str());
}

void CDlgProgress::SetTextIfChanged(int id, const std::wstring& text) {
    // Setting a text repaints the control even when it did not change; every 50 ms that
    // would flicker.
    HWND control = GetItem(id);
    if (control != nullptr && ControlText(control) != text) {
        ::SetWindowTextW(control, text.c_str());
    }
}
