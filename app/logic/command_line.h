// The main program's command line: how Explorer's menu, a file association and the user reach
// the program. SplitCommandLine cuts the text into tokens; ParseCommandLine walks them and asks
// its host (the archive list) to open, extract, show messages and close.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Splits text into tokens: blanks are TAB, LF, CR and space; a token that starts with '"' runs
// to the next '"' (blanks kept, no escapes); any other token runs to the next blank, '"' being an
// ordinary character there. Returns the token count, or -1 (no tokens) when a quote is not
// closed. An empty text gives 0 tokens; a text of blanks only gives one empty token.
int SplitCommandLine(const wchar_t* text, std::vector<std::wstring>* tokens);

// What the walk needs from the program around it.
class ICommandLineHost {
  public:
    virtual ~ICommandLineHost() = default;
    // Shows the main window and handles the window messages already queued.
    virtual void ShowMainWindow() = 0;
    // Opens an archive into the list (rows only when listEntries is set); 1 when it opened.
    virtual int OpenArchive(const std::wstring& path, int listEntries) = 0;
    // Extracts the open archive; 1 when every entry was extracted.
    virtual int ExtractArchive(int detached, int automaticTarget, int explicitTarget,
                               const std::wstring& target) = 0;
    // Reads the whole parameter file; false when it cannot be opened or read.
    virtual bool ReadParameterFile(const std::wstring& path, std::vector<uint8_t>* content) = 0;
    // A message box owned by the list, titled with the program's name.
    virtual void ShowMessage(const std::wstring& text) = 0;
    // Asks the main window to close once the queued messages are handled.
    virtual void PostCloseRequest() = 0;
    // The developer trace.
    virtual void Trace(const std::wstring& text) = 0;
};

// Interprets a command line: "/x" extract, "/d F" into F, "/autodest F" by the automatic target
// rule from F, "/filenamedest" into a folder named after each archive, "/fileparam" with a file
// holding the real command line in UTF-16LE, and archive paths. A single token is opened as a
// path whatever it looks like.
void ParseCommandLine(const wchar_t* text, ICommandLineHost* host);
