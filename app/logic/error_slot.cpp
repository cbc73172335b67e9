#include "app/logic/error_slot.h"

#include <chrono>
#include <thread>

#include "app/logic/error_texts.h"

namespace {

// The dialog empties the slot every 50 ms; about a second of waiting covers a dialog that is
// busy for a while without stalling the extraction for good.
constexpr int kFillAttempts = 101;
constexpr auto kFillRetryDelay = std::chrono::milliseconds(10);

}  // namespace

bool ErrorSlot::Fill(unsigned code, const std::wstring& name, const std::wstring& detail) {
    for (int attempt = 0; attempt < kFillAttempts; ++attempt) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (!m_full) {
                m_code = code;
                m_name = name;
                m_detail = detail;
                m_full = true;
                return true;
            }
        }
        std::this_thread::sleep_for(kFillRetryDelay);
    }
    return false;
}

bool ErrorSlot::Take(unsigned* code, std::wstring* name, std::wstring* detail) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_full) {
        return false;
    }
    *code = m_code;
    *name = std::move(m_name);
    *detail = std::move(m_detail);
    m_name.clear();
    m_detail.clear();
    m_full = false;
    return true;
}

std::wstring FormatErrorLine(const std::wstring& name, unsigned code) {
    // Entry names come from the archive: one holding "@@r" or "@@w" would colour or hide parts
    // of its own line and fake another. A zero-width space between two at-signs keeps the name
    // looking the same and makes it no tag.
    std::wstring shown = name;
    for (size_t at = shown.find(L"@@"); at != std::wstring::npos; at = shown.find(L"@@", at + 2)) {
        shown.insert(at + 1, 1, L'\u200B');
    }
    return L"에러 발생: " + shown + L"(@@r" + GetErrorText(code) + L"@@k)";
}
