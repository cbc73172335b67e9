/*
 * Builds the parameter strings and command lines the menu commands start programs with, and the
 * UTF-16 file list and parameter-file bytes those programs receive. Every path goes through
 * Quoted, which wraps it in double quotes without escaping anything inside it. Text becomes UTF-16
 * through AppendUtf16, so the byte counts agree with the units written whether wchar_t holds two
 * or four bytes. The name pickers ask IPathProbe once per candidate name.
 */
#include "shellext/command_builder.h"

#include "app/logic/path_helpers.h"
#include "shellext/menu_plan.h"

namespace {

std::wstring Quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

void AppendUtf16(std::vector<uint16_t>& out, const std::wstring& text) {
    for (wchar_t c : text) {
        uint32_t code = static_cast<uint32_t>(c);
        // Only a four-byte wchar_t can hold a code point above 0xFFFF, and such a code point is
        // split into a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which gives 0xD83D and
        // then 0xDE00. A two-byte wchar_t is copied unit for unit.
        if (sizeof(wchar_t) == 4 && code > 0xFFFF) {
            code -= 0x10000;
            out.push_back(static_cast<uint16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<uint16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<uint16_t>(code));
        }
    }
}

size_t Utf16Length(const std::wstring& text) {
    std::vector<uint16_t> units;
    AppendUtf16(units, text);
    return units.size();
}

}  // namespace

std::wstring BuildExtractParameters(ExtractMode mode, const std::wstring& folder,
                                    const std::vector<std::wstring>& paths) {
    std::wstring parameters;
    // There is no default case: a mode outside the three leaves the prefix empty, and only the
    // quoted paths are returned.
    switch (mode) {
        case ExtractMode::Here:
            parameters = L"/x /d " + Quoted(folder) + L" ";
            break;
        case ExtractMode::Auto:
            parameters = L"/x /autodest " + Quoted(folder) + L" ";
            break;
        case ExtractMode::SubFolder:
            parameters = L"/x /d " + Quoted(folder) + L" /filenamedest ";
            break;
    }
    for (const std::wstring& path : paths) {
        parameters += Quoted(path) + L" ";
    }
    return parameters;
}

std::wstring BuildOpenParameters(const std::wstring& path) {
    return Quoted(path);
}

std::wstring BuildFileParamParameters(const std::wstring& parameterFile) {
    return L"/fileparam " + Quoted(parameterFile);
}

std::wstring BuildProgramCommandLine(const std::wstring& program, const std::wstring& parameters) {
    return Quoted(program) + L" " + parameters;
}

std::wstring BuildCmdCommandLine(const std::wstring& systemFolder, const std::wstring& folder) {
    return systemFolder + L"\\cmd.exe /s /k pushd " + Quoted(folder) + L" ";
}

std::wstring BuildCmdRunAsParameters(const std::wstring& folder) {
    return L" /s /k pushd " + Quoted(folder) + L" ";
}

std::wstring BuildCompressionCommandLine(const CompressionRequest& request) {
    std::wstring line = Quoted(request.program) + L" a" + L" -i#";
    line +=
        request.sectionName + L":" + std::to_wstring(request.listBytes) + L":" + request.eventName;
    if (!request.type.empty()) {
        line += L" -t" + request.type;
    }
    if (request.dialog) {
        line += L" -ad";
    }
    if (!request.largePages) {
        line += L" -slp-";
    }
    line += L" --";
    line += L" " + Quoted(request.archiveName);
    return line;
}

std::vector<uint16_t> BuildCompressionFileList(const std::vector<std::wstring>& paths) {
    std::vector<uint16_t> list;
    list.push_back(0);
    for (const std::wstring& path : paths) {
        AppendUtf16(list, path);
        list.push_back(0);
    }
    return list;
}

size_t GetCompressionFileListBytes(const std::vector<std::wstring>& paths) {
    // Two bytes pay for the leading zero unit, then each path adds its units plus its terminator.
    // For "a" and "bc" that is 2 + 4 + 6 = 12, the size of BuildCompressionFileList's result in
    // bytes.
    size_t bytes = 2;
    for (const std::wstring& path : paths) {
        bytes += 2 * (Utf16Length(path) + 1);
    }
    return bytes;
}

std::vector<uint8_t> ToUtf16LeBytes(const std::wstring& text) {
    std::vector<uint16_t> units;
    AppendUtf16(units, text);
    std::vector<uint8_t> bytes;
    bytes.reserve(units.size() * 2);
    for (uint16_t unit : units) {
        // The low byte goes first, as little-endian order requires.
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

std::wstring MakeEachArchivePath(const std::wstring& folderPath, const IPathProbe& probe) {
    std::wstring name = folderPath + L".zip";
    // Each name is tested before it is replaced, so once n passes 99 the loop stops without
    // testing "(99).zip" and returns it even if it is taken.
    for (int n = 2; n <= 99 && probe.Exists(name); ++n) {
        name = folderPath + L" (" + std::to_wstring(n) + L").zip";
    }
    return name;
}

std::wstring MakeNewFolderName(const std::wstring& folder, const IPathProbe& probe) {
    std::wstring name = L"새 폴더";
    for (int n = 2; n <= 999 && probe.IsFolder(JoinPath(folder, name)); ++n) {
        name = L"새 폴더 (" + std::to_wstring(n) + L")";
    }
    return name;
}
