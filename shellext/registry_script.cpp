/*
 * Parses the text form of a registry script into a tree of RegistryScriptKey values. Tokenise
 * splits the text into blank-separated words and single-quoted strings. Named replacements are
 * then made in quoted tokens only. Parser walks the tokens by recursive descent with one shared
 * position and records the first error together with the token where it happened. On any failure
 * the output script is left empty and error holds the message.
 */
#include "shellext/registry_script.h"

#include <cwctype>

namespace {

// quoted tells a quoted '{' or '=' apart from the structural word, so names and values can contain
// them.
struct Token {
    std::wstring text;
    bool quoted = false;
};

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// Words are separated by blanks; a quoted string runs to the next lone quote ('' is one quote).
bool Tokenise(const std::wstring& text, std::vector<Token>& tokens, std::wstring& error) {
    size_t i = 0;
    while (i < text.size()) {
        if (IsBlank(text[i])) {
            ++i;
            continue;
        }
        Token token;
        if (text[i] == L'\'') {
            token.quoted = true;
            ++i;
            for (;;) {
                if (i >= text.size()) {
                    error = L"unterminated string";
                    return false;
                }
                if (text[i] == L'\'') {
                    // Inside a string, two quotes in a row give one, so 'it''s' yields it's.
                    if (i + 1 < text.size() && text[i + 1] == L'\'') {
                        token.text += L'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                token.text += text[i++];
            }
        } else {
            // An unquoted word runs to the next blank, so braces must stand apart: "key{" is a
            // single word.
            while (i < text.size() && !IsBlank(text[i])) {
                token.text += text[i++];
            }
        }
        tokens.push_back(std::move(token));
    }
    return true;
}

// Compares whole strings character by character with towlower. "noremove" equals "NoRemove", but
// "NoRemoveX" does not.
bool EqualsNoCase(const std::wstring& a, const wchar_t* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != L'\0'; ++i) {
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) {
            return false;
        }
    }
    return i == a.size() && b[i] == L'\0';
}

class Parser {
  public:
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    // Each root is a name followed by a braced list of keys, as in "HKCR { ... }". Any token is
    // accepted as a root name here; only ApplyRegistryScript checks it.
    bool ParseRoots(RegistryScript& script) {
        while (m_pos < m_tokens.size()) {
            RegistryScriptKey root;
            root.name = m_tokens[m_pos++].text;
            if (!Expect(L"{") || !ParseKeys(root.children)) {
                return false;
            }
            script.roots.push_back(std::move(root));
        }
        return true;
    }

    const std::wstring& error() const { return m_error; }

  private:
    // Only unquoted tokens count as keywords, so a quoted 'val' or '}' is read as a name.
    bool IsWord(const wchar_t* word) const {
        return m_pos < m_tokens.size() && !m_tokens[m_pos].quoted &&
               EqualsNoCase(m_tokens[m_pos].text, word);
    }

    // The message names the current token, or says "at the end" when all tokens are used, as in
    // "expected '{' at 'x'".
    bool Fail(const std::wstring& what) {
        m_error = what + (m_pos < m_tokens.size() ? L" at '" + m_tokens[m_pos].text + L"'"
                                                  : std::wstring(L" at the end"));
        return false;
    }

    bool Expect(const wchar_t* word) {
        if (!IsWord(word)) {
            return Fail(std::wstring(L"expected '") + word + L"'");
        }
        ++m_pos;
        return true;
    }

    // "= s 'text'"; only string values occur in our scripts.
    bool ParseValue(std::wstring& value) {
        if (!Expect(L"=")) {
            return false;
        }
        if (!IsWord(L"s")) {
            return Fail(L"only string values are supported");
        }
        ++m_pos;
        // The value must be a quoted token, so an unquoted word after s fails.
        if (m_pos >= m_tokens.size() || !m_tokens[m_pos].quoted) {
            return Fail(L"expected a quoted value");
        }
        value = m_tokens[m_pos++].text;
        return true;
    }

    // Keys up to and including the closing brace.
    bool ParseKeys(std::vector<RegistryScriptKey>& keys) {
        // Each key has an optional NoRemove or ForceRemove, a name, an optional default "= s
        // '...'" and an optional braced body. A flag followed by '}' fails with "expected a key
        // name".
        for (;;) {
            if (m_pos >= m_tokens.size()) {
                return Fail(L"missing '}'");
            }
            if (IsWord(L"}")) {
                ++m_pos;
                return true;
            }
            RegistryScriptKey key;
            if (IsWord(L"NoRemove")) {
                key.flag = KeyFlag::NoRemove;
                ++m_pos;
            } else if (IsWord(L"ForceRemove")) {
                key.flag = KeyFlag::ForceRemove;
                ++m_pos;
            }
            // A structural word where the name should be is an error. A quoted '{' passes, because
            // IsWord ignores quoted tokens.
            if (m_pos >= m_tokens.size() || IsWord(L"{") || IsWord(L"}") || IsWord(L"=")) {
                return Fail(L"expected a key name");
            }
            key.name = m_tokens[m_pos++].text;
            if (IsWord(L"=")) {
                key.hasDefault = true;
                if (!ParseValue(key.defaultValue)) {
                    return false;
                }
            }
            if (IsWord(L"{")) {
                ++m_pos;
                if (!ParseBody(key)) {
                    return false;
                }
            }
            keys.push_back(std::move(key));
        }
    }

    // The inside of a key: named values and subkeys, up to and including the closing brace.
    bool ParseBody(RegistryScriptKey& key) {
        // Named values must come before subkeys. A val after a subkey is taken as a key name, not
        // as a named value.
        while (IsWord(L"val")) {
            ++m_pos;
            if (m_pos >= m_tokens.size()) {
                return Fail(L"expected a value name");
            }
            std::wstring name = m_tokens[m_pos++].text;
            std::wstring value;
            if (!ParseValue(value)) {
                return false;
            }
            key.values.emplace_back(std::move(name), std::move(value));
        }
        return ParseKeys(key.children);
    }

    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    std::wstring m_error;
};

// Replaces every %name% marker, one replacement after another. Each search resumes after the
// inserted text, so a value that contains its own marker is not expanded again. With MODULE set to
// C:\x.dll, "%MODULE%,1" becomes "C:\x.dll,1".
std::wstring Replace(const std::wstring& text,
                     const std::vector<std::pair<std::wstring, std::wstring>>& replacements) {
    std::wstring result = text;
    for (const auto& [name, value] : replacements) {
        std::wstring marker = L"%" + name + L"%";
        for (size_t at = result.find(marker); at != std::wstring::npos;
             at = result.find(marker, at + value.size())) {
            result.replace(at, marker.size(), value);
        }
    }
    return result;
}

}  // namespace

bool ParseRegistryScript(const std::wstring& text,
                         const std::vector<std::pair<std::wstring, std::wstring>>& replacements,
                         RegistryScript& script, std::wstring& error) {
    // The output is reset first, so a failure never leaves part of an earlier script behind.
    script = RegistryScript();
    std::vector<Token> tokens;
    if (!Tokenise(text, tokens, error)) {
        return false;
    }
    // Replacements apply inside quoted values only, so a path with blanks or quotes stays one
    // value and never changes the script's structure.
    for (Token& token : tokens) {
        if (token.quoted) {
            token.text = Replace(token.text, replacements);
        }
    }
    Parser parser(std::move(tokens));
    if (!parser.ParseRoots(script)) {
        error = parser.error();
        // Cleared again, so keys parsed before the error are not returned.
        script = RegistryScript();
        return false;
    }
    return true;
}
