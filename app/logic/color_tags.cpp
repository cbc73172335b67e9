/*
 * Turns text with "@@" tags into runs of plain text, each stamped with the bold and colour state
 * in force when it was collected. The state lives in the caller's SColorTagState, so a parse
 * continues from the formatting a previous call left. ApplyCode only changes that state, and a run
 * is closed by flush at each tag and at the end.
 */
#include "app/logic/color_tags.h"

namespace {

// Colours as Windows spells them: 0x00BBGGRR.
constexpr uint32_t kBlue = 0x00FF0000;
constexpr uint32_t kGreen = 0x0000FF00;
constexpr uint32_t kBlack = 0x00000000;
constexpr uint32_t kRed = 0x000000FF;
constexpr uint32_t kWhite = 0x00FFFFFF;

// Marks the colour as chosen, so runs from here on no longer use the control's default.
void SetColor(SColorTagState* state, uint32_t color) {
    state->colorSet = true;
    state->color = color;
}

void ApplyCode(wchar_t code, SColorTagState* state) {
    switch (code) {
        case L'<':
            state->bold = true;
            break;
        case L'>':
            state->bold = false;
            break;
        case L'b':
            SetColor(state, kBlue);
            break;
        case L'g':
            SetColor(state, kGreen);
            break;
        case L'k':
            SetColor(state, kBlack);
            break;
        case L'r':
            SetColor(state, kRed);
            break;
        case L'w':
            SetColor(state, kWhite);
            break;
        default:
            // Unknown codes are swallowed so that a tag never shows up as text.
            break;
    }
}

}  // namespace

std::vector<SColorTagRun> ParseColorTags(const std::wstring& text, SColorTagState* state) {
    std::vector<SColorTagRun> runs;
    std::wstring literal;
    // Copies *state into the run, so later tags do not change runs already made.
    auto flush = [&runs, &literal, state] {
        if (!literal.empty()) {
            runs.push_back(SColorTagRun{literal, *state});
            literal.clear();
        }
    };
    size_t i = 0;
    while (i < text.size()) {
        // A tag needs its code character: "@@" that ends the text stays literal.
        if (text[i] == L'@' && i + 2 < text.size() && text[i + 1] == L'@') {
            flush();
            ApplyCode(text[i + 2], state);
            i += 3;
            continue;
        }
        literal += text[i];
        ++i;
    }
    // Collects the literal after the last tag; a text that ends with a tag adds no run.
    flush();
    return runs;
}
