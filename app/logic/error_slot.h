// The one-entry mailbox that carries error reports from an extraction's worker thread to its
// progress dialog, and the error list line each report becomes.
#pragma once

#include <mutex>
#include <string>

class ErrorSlot {
  public:
    // Worker side: stores the report when the slot is empty, trying 101 times 10 ms apart while
    // the dialog has not emptied it; false when the report had to be dropped.
    bool Fill(unsigned code, const std::wstring& name, const std::wstring& detail);
    // Dialog side: takes the report when there is one.
    bool Take(unsigned* code, std::wstring* name, std::wstring* detail);

  private:
    // Everything, the full flag included, is read and written under the lock only: the two
    // threads never look at the slot without it.
    std::mutex m_lock;
    bool m_full = false;
    unsigned m_code = 0;
    std::wstring m_name;
    std::wstring m_detail;
};

// "에러 발생: name(@@rreason@@k)": the reason of code in red, the closing parenthesis black.
std::wstring FormatErrorLine(const std::wstring& name, unsigned code);
