// The texts the program looks up by key (program name, column headers, the completion
// message), from section TEXT of the language file beside the program.
#pragma once

#include <map>
#include <string>

#include "app/logic/ini_document.h"

class LanguagePack {
  public:
    // Loads both documents (a missing file leaves its document empty) and empties the cache;
    // an empty fallbackPath loads no fallback.
    void Load(const wchar_t* primaryPath, const wchar_t* fallbackPath);
    // The text of key in section TEXT of the primary document, else of the fallback; "\n" and
    // "\r" written as two characters become line breaks. Each key is looked up once per Load;
    // the returned text stays valid until the next Load.
    const std::wstring& GetText(const std::wstring& key);

  private:
    std::map<std::wstring, std::wstring> m_cache;
    IniDocument m_primary;
    IniDocument m_fallback;
};

// The process's one language pack.
LanguagePack& GetLanguagePack();
