// The registration tool's tokeniser and what it does with the tokens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regtool/tethra_args.h"
#include "regtool/tokenizer.h"

namespace {

// Keeps only each token's text and drops its truncated flag, so a case can be written as a plain
// list of strings.
std::vector<std::wstring> Texts(const std::wstring& line) {
    std::vector<std::wstring> texts;
    for (const CommandToken& token : TokenizeCommandLine(line)) {
        texts.push_back(token.text);
    }
    return texts;
}

TEST(TethraTokenizer, CasesOfTheCommandLine) {
    struct Case {
        const wchar_t* line;
        std::vector<std::wstring> tokens;
    };
    // Each case pairs a whole command line, program name included, with the texts the tokeniser
    // must return; blanks, tabs, CR and LF all separate tokens.
    const Case cases[] = {
        {L"", {}},
        {L" \t\r\n", {}},
        {L"T.exe", {L"T.exe"}},
        {L"\"C:\\Program Files\\T.exe\" /s  x.dll", {L"C:\\Program Files\\T.exe", L"/s", L"x.dll"}},
        // A quote in the middle starts quoting; the next one ends the token.
        {L"T.exe C:\\a\" \"b.dll", {L"T.exe", L"C:\\a ", L"b.dll"}},
        {L"T.exe \"unterminated path", {L"T.exe", L"unterminated path"}},
        // Empty quoted tokens count only when a real token follows.
        {L"T.exe \"\" x.dll", {L"T.exe", L"", L"x.dll"}},
        {L"T.exe x.dll \"\"", {L"T.exe", L"x.dll"}},
        {L"T.exe\tx.dll\r\n", {L"T.exe", L"x.dll"}},
    };
    // The failure message narrows the wide line one character at a time, which reads correctly
    // only because every line here is ASCII.
    for (const Case& c : cases) {
        EXPECT_EQ(Texts(c.line), c.tokens) << std::string(c.line, c.line + wcslen(c.line));
    }
}

TEST(TethraTokenizer, TableIsBounded) {
    std::wstring many = L"T.exe";
    // Fifty arguments after T.exe make 51 tokens, far more than the table keeps.
    for (int i = 0; i < 50; ++i) {
        many += L" t" + std::to_wstring(i);
    }
    std::vector<CommandToken> tokens = TokenizeCommandLine(many);
    ASSERT_EQ(tokens.size(), kMaxTokens);
    // The table keeps the first kMaxTokens tokens and drops the rest; with the last kept text
    // being t18, that is T.exe plus t0 through t18, or 20 tokens.
    EXPECT_EQ(tokens.back().text, L"t18");

    std::wstring longPath = L"C:\\" + std::wstring(5000, L'x') + L".dll";
    // The path is cut to kMaxTokenLength and marked truncated, but reading goes on, so /u after it
    // is still a separate, whole token.
    tokens = TokenizeCommandLine(L"T.exe \"" + longPath + L"\" /u");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[1].text.size(), kMaxTokenLength);
    EXPECT_TRUE(tokens[1].truncated);
    EXPECT_FALSE(tokens[2].truncated);
    EXPECT_EQ(tokens[2].text, L"/u");
    // Exactly the limit is no truncation.
    tokens = TokenizeCommandLine(L"T.exe " + std::wstring(kMaxTokenLength, L'y'));
    EXPECT_FALSE(tokens[1].truncated);
}

TEST(TethraPlan, SwitchesAndThePath) {
    auto plan = [](const wchar_t* line) { return PlanTethra(TokenizeCommandLine(line)); };
    EXPECT_EQ(plan(L"T.exe").action, TethraPlan::Action::Usage);
    // Trailing blanks add no token, so a line with only blanks after the program still asks for
    // usage.
    EXPECT_EQ(plan(L"T.exe   ").action, TethraPlan::Action::Usage);

    // Both switches come before the path, so both apply; /x comes after the path and is ignored.
    TethraPlan p = plan(L"T.exe /u /s \"C:\\a b\\MXShell64.dll\" /x");
    EXPECT_EQ(p.action, TethraPlan::Action::Register);
    EXPECT_TRUE(p.unregister);
    EXPECT_TRUE(p.silent);
    EXPECT_EQ(p.dllPath, L"C:\\a b\\MXShell64.dll");

    // A switch after the path is ignored, and switches are case-sensitive.
    p = plan(L"T.exe x.dll /u");
    EXPECT_FALSE(p.unregister);
    EXPECT_EQ(p.dllPath, L"x.dll");
    p = plan(L"T.exe /U x.dll");
    // /U is not a recognised switch, so it is taken as the path.
    EXPECT_EQ(p.dllPath, L"/U");

    // /restartexplorer decides the action even though /u and a path follow it.
    EXPECT_EQ(plan(L"T.exe /restartexplorer /u x.dll").action, TethraPlan::Action::RestartExplorer);
    // Switches without a path give Nothing rather than Usage, which is kept for a line with no
    // arguments at all.
    EXPECT_EQ(plan(L"T.exe /s /u").action, TethraPlan::Action::Nothing);
    EXPECT_EQ(plan(L"T.exe C:\\a\" \"b.dll").dllPath, L"C:\\a ");
}

}  // namespace
