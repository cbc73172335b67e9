/*
 * Splits a command line into at most kMaxTokens tokens, handling double quotes and capping each
 * token's length.
 */
#include "regtool/tokenizer.h"

namespace {

bool IsSeparator(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

}  // namespace

std::vector<CommandToken> TokenizeCommandLine(const std::wstring& text) {
    std::vector<CommandToken> tokens;
    size_t counted = 0;  // tokens up to the last one that received a character
    size_t i = 0;
    while (i < text.size() && tokens.size() < kMaxTokens) {
        while (i < text.size() && IsSeparator(text[i])) {
            ++i;
        }
        if (i >= text.size()) {
            break;
        }
        CommandToken token;
        bool quoting = false;
        bool received = false;
        while (i < text.size()) {
            wchar_t c = text[i];
            // Quotes only toggle: the first one starts quoting, and the next ends the token even
            // with no separator after it. So "a"b gives a and b, while ab"c d" gives abc d.
            if (c == L'"') {
                ++i;
                if (quoting) {
                    break;
                }
                quoting = true;
                continue;
            }
            if (!quoting && IsSeparator(c)) {
                break;
            }
            ++i;
            received = true;
            if (token.text.size() < kMaxTokenLength) {
                token.text += c;
            } else {
                token.truncated = true;
            }
        }
        tokens.push_back(std::move(token));
        // A token such as "" gets no character; it survives only if a later token gets one, and it
        // still uses up one of the kMaxTokens places.
        if (received) {
            counted = tokens.size();
        }
    }
    tokens.resize(counted);
    return tokens;
}
