#include "app/logic/language_pack.h"

namespace {

const wchar_t kTextSection[] = L"TEXT";

// The file writes line breaks as the two characters "\n" and "\r".
std::wstring ExpandLineBreaks(const std::wstring& value) {
    std::wstring text;
    text.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == L'\\' && i + 1 < value.size() &&
            (value[i + 1] == L'n' || value[i + 1] == L'r')) {
            text += value[i + 1] == L'n' ? L'\n' : L'\r';
            ++i;
        } else {
            text += value[i];
        }
    }
    return text;
}

}  // namespace

void LanguagePack::Load(const wchar_t* primaryPath, const wchar_t* fallbackPath) {
    m_cache.clear();
    m_primary.Load(primaryPath);
    // Without a fallback path a fallback of an earlier Load must not answer any more.
    if (fallbackPath != nullptr && fallbackPath[0] != L'\0') {
        m_fallback.Load(fallbackPath);
    } else {
        m_fallback.Clear();
    }
}

const std::wstring& LanguagePack::GetText(const std::wstring& key) {
    auto cached = m_cache.find(key);
    if (cached != m_cache.end()) {
        return cached->second;
    }
    std::wstring value = m_primary.GetValue(kTextSection, key);
    if (value.empty()) {
        value = m_fallback.GetValue(kTextSection, key);
    }
    return m_cache.emplace(key, ExpandLineBreaks(value)).first->second;
}

LanguagePack& GetLanguagePack() {
    static LanguagePack pack;
    return pack;
}
