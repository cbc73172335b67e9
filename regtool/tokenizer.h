// The registration tool's command line, split into tokens. The table is bounded: at most
// kMaxTokens tokens of at most kMaxTokenLength characters; longer tokens are cut and marked.
#pragma once

#include <string>
#include <vector>

constexpr size_t kMaxTokens = 20;
constexpr size_t kMaxTokenLength = 1023;

struct CommandToken {
    std::wstring text;
    bool truncated = false;  // the token had more than kMaxTokenLength characters
};

// Blanks, tabs, CR and LF separate tokens; a double quote starts quoting (and is dropped) and
// the next one ends the token. Tokens past kMaxTokens are dropped. Trailing empty tokens are not
// counted.
std::vector<CommandToken> TokenizeCommandLine(const std::wstring& text);
