/*
 * Turns the command line's arguments into SOptions. The first argument picks the command, CParser
 * reads the rest one at a time, and a final check refuses combinations that do not fit the
 * command. CParser keeps a cursor m_next over the arguments, which an option may advance to take
 * its value from the next argument. It also keeps flags that remember which target options
 * appeared, since their meaning is settled only after every argument is seen. The first error
 * stops the reading, and the result then carries its message with ok false.
 */
#include "cli/options.h"

#include "archive/core/text_conversion.h"

namespace cli {
namespace {

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
    // True when text begins with prefix; compare clips the range to text's length, so a shorter
    // text simply differs.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Only the code pages the main program's menu offers: the library converts names in those.
// More would find nothing to do: one thread writes, one decodes ahead.
bool ParseThreads(const std::wstring& text, unsigned& threads) {
    // Only the exact texts "1" and "2" pass, so "01" or " 2" are refused; the digit's offset from
    // L'0' gives the count.
    if (text == L"1" || text == L"2") {
        threads = static_cast<unsigned>(text[0] - L'0');
        return true;
    }
    return false;
}

bool ParseCodePage(const std::wstring& text, int& codePage) {
    // At most six decimal digits, so the value cannot overflow an int; leading zeros are allowed,
    // "0936" giving 936.
    if (text.empty() || text.size() > 6) {
        return false;
    }
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            return false;
        }
        value = value * 10 + (c - L'0');
    }
    // The number is accepted only when it equals one of g_vekCodePageChoices; on refusal codePage
    // is left as it was.
    for (const SVekCodePageChoice& choice : g_vekCodePageChoices) {
        if (choice.codePage == value) {
            codePage = value;
            return true;
        }
    }
    return false;
}

// Run keeps its state in m_next, m_result and the flags, so a second call would start from the
// first call's state.
class CParser {
  public:
    explicit CParser(const std::vector<std::wstring>& arguments) : m_arguments(arguments) {}

    SParseResult Run() {
        if (m_arguments.empty()) {
            return Fail(L"no command given");
        }
        const std::wstring& command = m_arguments[0];
        // Help is answered before any other argument is looked at, so "help --bogus" still
        // succeeds.
        if (command == L"-h" || command == L"--help" || command == L"help") {
            m_result.options.command = ECommand::kHelp;
            m_result.ok = true;
            return m_result;
        }
        if (command == L"list") {
            m_result.options.command = ECommand::kList;
        } else if (command == L"extract") {
            m_result.options.command = ECommand::kExtract;
        } else {
            return Fail(L"unknown command '" + command + L"'");
        }
        // m_next is moved past the argument before ParseOne runs, so TakeValue can take
        // m_arguments[m_next] as the value and skip it; the loop ends at the first error.
        for (m_next = 1; m_next < m_arguments.size() && m_result.error.empty();) {
            ParseOne(m_arguments[m_next++]);
        }
        if (!m_result.error.empty()) {
            return m_result;
        }
        return Check();
    }

  private:
    // Returns a copy of the result marked as failed, keeping whatever options were read so far.
    SParseResult Fail(const std::wstring& error) {
        m_result.ok = false;
        m_result.error = error;
        return m_result;
    }

    // The value of an option: after '=' in the same argument, else the next argument.
    bool TakeValue(const std::wstring& name, const std::wstring& argument, std::wstring& value) {
        // For "--output=out", the name's size 8 puts '=' at index 8 and the value becomes "out";
        // "--output=" gives an empty value.
        if (argument.size() > name.size() && argument[name.size()] == L'=') {
            value = argument.substr(name.size() + 1);
            return true;
        }
        // Without '=' the value is the next argument; when none is left the option is refused.
        if (argument.size() > name.size() || m_next >= m_arguments.size()) {
            m_result.error = L"option '" + name + L"' needs a value";
            return false;
        }
        value = m_arguments[m_next++];
        return true;
    }

    // Matches the bare option or its "name=value" form, so "--outputs" is not taken for
    // "--output".
    static bool Names(const std::wstring& argument, const std::wstring& name) {
        return argument == name || StartsWith(argument, name + L"=");
    }

    void ParseOne(const std::wstring& argument) {
        SOptions& options = m_result.options;
        // After "--" every argument is an entry name, even one that starts with '-'.
        if (m_entriesFollow) {
            options.entries.push_back(argument);
            return;
        }
        std::wstring value;
        if (argument == L"--") {
            m_entriesFollow = true;
        } else if (argument == L"-o" || Names(argument, L"--output")) {
            // The name handed on is the spelling used, so TakeValue looks for '=' after the right
            // length and the error names the option as typed.
            if (TakeValue(argument == L"-o" ? L"-o" : L"--output", argument, value)) {
                m_folderGiven = true;
                options.folder = value;
            }
        } else if (Names(argument, L"--auto")) {
            m_autoGiven = true;
            // "--auto" is six characters, so a longer argument is "--auto=BASE" and the base
            // starts at index 7; "--auto=" leaves the folder empty, meaning the archive's own
            // folder.
            if (argument.size() > 6) {
                options.folder = argument.substr(7);
            }
        } else if (argument == L"--subfolder") {
            m_subfolderGiven = true;
        } else if (argument == L"-p" || Names(argument, L"--password")) {
            if (TakeValue(argument == L"-p" ? L"-p" : L"--password", argument, value)) {
                options.hasPassword = true;
                options.password = value;
            }
        } else if (Names(argument, L"--codepage")) {
            if (TakeValue(L"--codepage", argument, value) &&
                !ParseCodePage(value, options.codePage)) {
                m_result.error = L"unknown code page '" + value + L"'";
            }
        } else if (Names(argument, L"--threads")) {
            if (TakeValue(L"--threads", argument, value) && !ParseThreads(value, options.threads)) {
                m_result.error = L"--threads takes 1 or 2, not '" + value + L"'";
            }
        } else if (argument.size() > 1 && argument[0] == L'-') {
            m_result.error = L"unknown option '" + argument + L"'";
        } else {
            options.archives.push_back(argument);
        }
    }

    // Runs only after every argument is read, because one target option's meaning depends on the
    // others, such as --subfolder with -o.
    SParseResult Check() {
        SOptions& options = m_result.options;
        if (options.command == ECommand::kList) {
            // list refuses every target option and "--", even a "--" with nothing after it.
            if (m_folderGiven || m_autoGiven || m_subfolderGiven || m_entriesFollow) {
                return Fail(L"list takes no target folder and no entry names");
            }
            if (options.archives.size() != 1) {
                return Fail(L"list takes exactly one archive");
            }
        } else {
            if (options.archives.empty()) {
                return Fail(L"no archive given");
            }
            // --auto=BASE and -o both fill options.folder, so the two cannot be given together.
            if (m_autoGiven && (m_folderGiven || m_subfolderGiven)) {
                return Fail(L"--auto cannot be combined with -o or --subfolder");
            }
            // --subfolder wins the target over -o, which then only names the folder the subfolders
            // go into, and the empty-folder check applies to -o alone; with no target option,
            // target stays kAuto.
            if (m_subfolderGiven) {
                options.target = ETarget::kSubfolder;
            } else if (m_folderGiven) {
                options.target = ETarget::kFolder;
                if (options.folder.empty()) {
                    return Fail(L"-o needs a folder");
                }
            }
        }
        m_result.ok = true;
        return m_result;
    }

    // Borrowed, not copied: the argument vector must outlive the parser.
    const std::vector<std::wstring>& m_arguments;
    size_t m_next = 0;
    SParseResult m_result;
    bool m_entriesFollow = false;
    bool m_folderGiven = false;
    bool m_autoGiven = false;
    bool m_subfolderGiven = false;
};

}  // namespace

// The parser is a temporary, used while the caller's vector is still alive.
SParseResult ParseArguments(const std::vector<std::wstring>& arguments) {
    return CParser(arguments).Run();
}

std::wstring Usage() {
    return L"Usage:\n"
           L"  marlox list [options] ARCHIVE\n"
           L"  marlox extract [options] ARCHIVE... [-- ENTRY...]\n"
           L"\n"
           L"Entries after \"--\" are names or indices (from 0, as list shows them); a folder's\n"
           L"name takes everything below it. Without entries, everything is extracted.\n"
           L"\n"
           L"Target folder (extract):\n"
           L"  -o, --output DIR   extract into DIR\n"
           L"  --auto[=BASE]      a single top-level entry goes into BASE, anything else into\n"
           L"                     a new folder named after the archive, numbered (2), (3)...\n"
           L"                     when it exists; BASE defaults to the archive's folder\n"
           L"  --subfolder        into a folder named after each archive, inside DIR with -o\n"
           L"  (none)             as --auto\n"
           L"\n"
           L"Options:\n"
           L"  -p, --password PW  password for encrypted entries (asked for when needed)\n"
           L"  --codepage N       code page of entry names: 0 (system), 936, 950, 932, 949,\n"
           L"                     1252, 65001 (UTF-8) or 65002 (decomposed Mac UTF-8)\n"
           L"  --threads N        decode on N threads: 1, or 2 (the default where the\n"
           L"                     machine has a second processor)\n"
           L"  -h, --help         this text\n"
           L"\n"
           L"Exit status: 0 when everything was extracted, 1 when some entry failed, 2 when an\n"
           L"archive could not be opened or the arguments are wrong.\n";
}

}  // namespace cli
