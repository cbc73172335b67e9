#include "app/logic/command_line.h"

#include "app/logic/auto_target.h"
#include "app/logic/utf16le.h"

namespace {

bool IsBlank(wchar_t c) {
    return c == L'\t' || c == L'\n' || c == L'\r' || c == L' ';
}

// A parameter file only ever holds a command line made by the shell extension, which never
// names another parameter file. A file that names itself, or a chain of files naming each
// other, would otherwise be read again and again until the stack ran out; past this depth the
// file is not read.
constexpr int kMaxParameterFileDepth = 8;

// The content of a parameter file as text: UTF-16LE up to the first zero character. A leading
// byte-order mark is skipped: the extension writes none, but a user who prepares the file in an
// editor gets one from Notepad or PowerShell, and left in place it would glue U+FEFF to the
// first token, so that "/x" would no longer be a switch and a path would no longer name a file.
std::wstring DecodeParameterFile(const std::vector<uint8_t>& content) {
    size_t skip = content.size() >= 2 && content[0] == 0xFF && content[1] == 0xFE ? 2 : 0;
    return DecodeUtf16Le(content.data() + skip, content.size() - skip);
}

void ParseCommandLineAt(const wchar_t* text, ICommandLineHost* host, int depth) {
    std::vector<std::wstring> tokens;
    int count = SplitCommandLine(text, &tokens);
    if (count <= 0) {
        return;
    }
    if (count == 1) {
        // One token is a path, even one that begins with '/'.
        host->ShowMainWindow();
        host->OpenArchive(tokens[0], 1);
        return;
    }

    bool extract = false;
    bool explicitTarget = false;
    bool automaticTarget = false;
    bool fileNameFolder = false;
    bool parameterFile = false;
    std::wstring target;
    std::wstring dFolder;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::wstring& token = tokens[i];
        if (!token.empty() && token[0] == L'/') {
            std::wstring name = token.substr(1);
            if (name == L"x") {
                extract = true;
            } else if (name == L"d") {
                explicitTarget = true;
                if (i + 1 < tokens.size()) {
                    target = dFolder = tokens[++i];
                }
            } else if (name == L"autodest") {
                automaticTarget = true;
                if (i + 1 < tokens.size()) {
                    target = tokens[++i];
                }
            } else if (name == L"filenamedest") {
                fileNameFolder = true;
            } else if (token == L"/regdefault") {
                // Acts only as the whole command line, at start-up.
            } else if (token == L"/fileparam") {
                parameterFile = true;
            } else {
                host->Trace(L"sParam:" + token);
            }
            continue;
        }
        if (parameterFile) {
            host->Trace(L"fileparam: " + token);
            if (depth >= kMaxParameterFileDepth) {
                host->Trace(L"fileparam nested too deeply, not read: " + token);
                return;
            }
            std::vector<uint8_t> content;
            if (!host->ReadParameterFile(token, &content)) {
                host->ShowMessage(L"파일을 열 수 없습니다. \r\n" + token);
                return;
            }
            // The rest of this line is not interpreted; the file's own pass closes the program
            // when it extracts.
            std::wstring nested = DecodeParameterFile(content);
            ParseCommandLineAt(nested.c_str(), host, depth + 1);
            return;
        }
        const std::wstring& archive = token;
        int opened = host->OpenArchive(archive, extract ? 0 : 1);
        if (opened && extract) {
            if (fileNameFolder) {
                explicitTarget = true;
                target = GetFileNameTargetPath(dFolder, archive);
            }
            if (host->ExtractArchive(1, automaticTarget, explicitTarget, target) == 0) {
                break;
            }
        }
    }
    if (extract) {
        host->PostCloseRequest();
    }
}

}  // namespace

int SplitCommandLine(const wchar_t* text, std::vector<std::wstring>* tokens) {
    tokens->clear();
    if (text == nullptr || text[0] == L'\0') {
        return 0;
    }
    const wchar_t* p = text;
    while (IsBlank(*p)) {
        ++p;
    }
    for (;;) {
        if (*p == L'"') {
            const wchar_t* start = ++p;
            while (*p != L'\0' && *p != L'"') {
                ++p;
            }
            if (*p == L'\0') {
                tokens->clear();
                return -1;
            }
            tokens->emplace_back(start, p);
            ++p;  // the closing quote
        } else {
            const wchar_t* start = p;
            while (*p != L'\0' && !IsBlank(*p)) {
                ++p;
            }
            tokens->emplace_back(start, p);
        }
        while (IsBlank(*p)) {
            ++p;
        }
        if (*p == L'\0') {
            break;
        }
    }
    return static_cast<int>(tokens->size());
}

void ParseCommandLine(const wchar_t* text, ICommandLineHost* host) {
    ParseCommandLineAt(text, host, 0);
}
