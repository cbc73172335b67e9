// Naming the selected entries a run did not write. Every one of them is reported to the host,
// but each report may wait until the host has taken the one before it (a window's error list
// takes one every 50 ms), so a cancel early in a run of thousands of entries must not keep the
// user waiting: the first few are named, the rest are counted in one last report "… +N".
#pragma once

#include <cstddef>
#include <string>

class CVekUnwrittenNames {
  public:
    static constexpr size_t kNamed = 16;

    // report(name) is called for the first kNamed names only.
    template <typename Report>
    void Add(const wchar_t* name, Report&& report) {
        if (++m_count <= kNamed) {
            report(name);
        }
    }

    // Reports the count of the names left out, if any.
    template <typename Report>
    void Finish(Report&& report) const {
        if (m_count > kNamed) {
            std::wstring more = L"\u2026 +" + std::to_wstring(m_count - kNamed);
            report(more.c_str());
        }
    }

    size_t Count() const { return m_count; }

  private:
    size_t m_count = 0;
};
