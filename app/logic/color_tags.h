// The colour tags of the error list's text: "@@" followed by one code character. '<' and '>'
// switch bold on and off; 'b', 'g', 'k', 'r' and 'w' choose blue, green, black, red and white;
// any other code is consumed without effect. "@@" at the very end of the text is literal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The formatting in effect; colour is 0x00BBGGRR as Windows spells colours.
struct SColorTagState {
    bool bold = false;
    bool colorSet = false;  // false: the control's default colour
    uint32_t color = 0;
};

struct SColorTagRun {
    std::wstring text;  // never empty
    SColorTagState format;
};

// Cuts text into runs of literal text with the formatting each is appended with, starting from
// *state and leaving the formatting after the last tag in *state.
std::vector<SColorTagRun> ParseColorTags(const std::wstring& text, SColorTagState* state);
