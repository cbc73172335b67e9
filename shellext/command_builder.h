// The command lines the Explorer menu starts programs with, built without Windows so that their
// exact text is tested on Linux too. Every builder grows its string as needed: a selection of
// thousands of archives makes a parameter string of any length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Parameters of the main program for the extract commands: the switches for folder, then every
// path in double quotes followed by one blank.
enum class ExtractMode { Here, Auto, SubFolder };
std::wstring BuildExtractParameters(ExtractMode mode, const std::wstring& folder,
                                    const std::vector<std::wstring>& paths);

// Parameters that open one archive in the main program.
std::wstring BuildOpenParameters(const std::wstring& path);

// Parameter strings of this many characters or more travel in a /fileparam file instead.
constexpr size_t kFileParamThreshold = 1024;
std::wstring BuildFileParamParameters(const std::wstring& parameterFile);

// The whole command line of a started program: its path in double quotes, a blank, parameters.
std::wstring BuildProgramCommandLine(const std::wstring& program, const std::wstring& parameters);

// Command window in folder: the command line (2000) and the elevated start's parameters (2001).
std::wstring BuildCmdCommandLine(const std::wstring& systemFolder, const std::wstring& folder);
std::wstring BuildCmdRunAsParameters(const std::wstring& folder);

// 7-Zip's GUI program: the command line that hands it the shared file list.
struct CompressionRequest {
    std::wstring program;  // full path of 7zG64.exe
    std::wstring sectionName;
    size_t listBytes = 0;
    std::wstring eventName;
    std::wstring type;  // "zip"; empty for none
    bool dialog = false;
    bool largePages = false;
    std::wstring archiveName;
};
std::wstring BuildCompressionCommandLine(const CompressionRequest& request);

// The shared file list: one zero unit, then every path followed by one zero unit (UTF-16LE).
std::vector<uint16_t> BuildCompressionFileList(const std::vector<std::wstring>& paths);
size_t GetCompressionFileListBytes(const std::vector<std::wstring>& paths);

// UTF-16LE bytes of text, without byte-order mark or terminator (the /fileparam file).
std::vector<uint8_t> ToUtf16LeBytes(const std::wstring& text);

class IPathProbe;

// The archive beside a folder for "compress each": path.zip, or "path (2).zip", ... up to 99.
std::wstring MakeEachArchivePath(const std::wstring& folderPath, const IPathProbe& probe);

// The new folder's name in folder: "새 폴더", else "새 폴더 (2)" ... "새 폴더 (999)", the first
// that is no existing folder (the last tried when all are).
std::wstring MakeNewFolderName(const std::wstring& folder, const IPathProbe& probe);
