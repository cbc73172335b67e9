// The command line's system services on Linux: arguments and paths are UTF-8 bytes.
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "archive/platform/codepage.h"
#include "cli/console.h"

namespace cli {
namespace {

namespace plat = vek::platform;

// A failed conversion gives an empty string rather than a partial one; ToUtf8 below does the same
// in the other direction.
std::wstring FromUtf8(const std::string& bytes) {
    std::wstring wide;
    if (!plat::MultiByteToWide(plat::VEK_CP_UTF8, bytes.data(), bytes.size(), wide)) {
        wide.clear();
    }
    return wide;
}

std::string ToUtf8(const std::wstring& wide) {
    std::string bytes;
    if (!plat::WideToMultiByte(plat::VEK_CP_UTF8, wide.data(), wide.size(), bytes)) {
        bytes.clear();
    }
    return bytes;
}

void Replace(std::wstring& text, wchar_t from, wchar_t to) {
    for (wchar_t& c : text) {
        if (c == from) {
            c = to;
        }
    }
}

}  // namespace

// argv[0], the program's name, is skipped. An argument that cannot be converted stays in the list
// as an empty string, so later arguments keep their positions.
std::vector<std::wstring> GetArguments(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(FromUtf8(argv[i]));
    }
    return arguments;
}

std::wstring ToLibraryPath(const std::wstring& argument) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(ToUtf8(argument), error);
    if (error) {
        return std::wstring();
    }
    std::wstring path = FromUtf8(absolute.lexically_normal().string());
    Replace(path, L'/', L'\\');
    return path;
}

std::wstring ToDisplayPath(const std::wstring& libraryPath) {
    std::wstring path = libraryPath;
    Replace(path, L'\\', L'/');
    return path;
}

bool IsTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

void Write(std::FILE* stream, const std::wstring& text) {
    // Wide text is UTF-32 here and the terminal takes UTF-8: encoded directly, since a long
    // listing is written through here in large pieces.
    // The buffer is kept for the next piece and never filled before it is written over.
    static thread_local std::unique_ptr<char[]> bytes;
    static thread_local size_t capacity = 0;
    // No character takes more than 4 UTF-8 bytes, so size * 4 bounds the output. The buffer only
    // ever grows and is kept separately for each thread.
    if (capacity < text.size() * 4) {
        capacity = text.size() * 4;
        bytes.reset(new char[capacity]);
    }
    char* out = bytes.get();
    for (wchar_t c : text) {
        uint32_t u = static_cast<uint32_t>(c);
        // Each character becomes 1 to 4 bytes; U+00E9 becomes C3 A9. Surrogate values and anything
        // above U+10FFFF are written as U+FFFD instead.
        if (u < 0x80) {
            *out++ = static_cast<char>(u);
        } else if (u < 0x800) {
            *out++ = static_cast<char>(0xC0 | (u >> 6));
            *out++ = static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000 && (u < 0xD800 || u > 0xDFFF)) {
            *out++ = static_cast<char>(0xE0 | (u >> 12));
            *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (u & 0x3F));
        } else if (u >= 0x10000 && u <= 0x10FFFF) {
            *out++ = static_cast<char>(0xF0 | (u >> 18));
            *out++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (u & 0x3F));
        } else {
            // A lone surrogate or no character at all.
            *out++ = '\xEF';
            *out++ = '\xBF';
            *out++ = '\xBD';
        }
    }
    std::fwrite(bytes.get(), 1, static_cast<size_t>(out - bytes.get()), stream);
}

bool ReadPassword(const std::wstring& prompt, std::wstring& password) {
    Write(stderr, prompt);
    termios saved{};
    // Echo is turned off only when stdin is a terminal whose settings can be read; a piped
    // password is read the same way but without touching the terminal.
    bool quiet = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::string line;
    bool got = false;
    int c;
    // Bytes are read up to a newline or the end of input. got is false only when the input ended
    // before any byte, so pressing Enter alone returns true with an empty password.
    while ((c = std::fgetc(stdin)) != EOF) {
        got = true;
        if (c == '\n') {
            break;
        }
        line += static_cast<char>(c);
    }
    if (quiet) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed either.
        Write(stderr, L"\n");
    }
    // A line ending in CR LF, as piped from a Windows text file, loses its CR as well.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    password = FromUtf8(line);
    return got;
}

}  // namespace cli
