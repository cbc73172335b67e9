// dlopen for the Linux build. Wide paths are UTF-32 here; the file system wants UTF-8.
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>

#include "archive/platform/codepage.h"
#include "archive/platform/dynamic_library.h"

namespace vek::platform {
namespace {

std::wstring Wide(const std::string& bytes) {
    std::wstring wide;
    if (!MultiByteToWide(VEK_CP_UTF8, bytes.data(), bytes.size(), wide)) {
        wide.clear();
    }
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    std::string bytes;
    if (!WideToMultiByte(VEK_CP_UTF8, wide.data(), wide.size(), bytes)) {
        bytes.clear();
    }
    return bytes;
}

// The running program's folder, with its trailing '/'; empty when the system does not say.
std::wstring ProgramFolder() {
    char buffer[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0) {
        return std::wstring();
    }
    std::string path(buffer, static_cast<size_t>(length));
    path.erase(path.rfind('/') + 1);
    return Wide(path);
}

}  // namespace

LibraryHandle LoadLibraryFile(const wchar_t* path) {
    std::string native = path != nullptr ? Utf8(path) : std::string();
    // A bare name would make dlopen search LD_LIBRARY_PATH and the system folders; the codec
    // library is only ever taken from a path we chose.
    if (native.empty() || native.find('/') == std::string::npos) {
        return nullptr;
    }
    // Kept in memory once loaded: a library that has started threads of its own must not be
    // unmapped under them, and loading it again for every archive would only cost time.
    return ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

void* FindLibrarySymbol(LibraryHandle library, const char* name) {
    return library != nullptr ? ::dlsym(library, name) : nullptr;
}

void FreeLibraryFile(LibraryHandle library) {
    if (library != nullptr) {
        ::dlclose(library);
    }
}

std::vector<std::wstring> CodecLibraryCandidates() {
    std::vector<std::wstring> candidates;
    std::wstring folder = ProgramFolder();
    if (!folder.empty()) {
        candidates.push_back(folder + L"7z.so");
    }
    // Debian's p7zip-full, then the folder of its successor package.
    candidates.push_back(L"/usr/lib/p7zip/7z.so");
    candidates.push_back(L"/usr/lib/7zip/7z.so");
    return candidates;
}

std::wstring LibraryFilePath(LibraryHandle library) {
    struct link_map* map = nullptr;
    if (library == nullptr || ::dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
        map->l_name == nullptr) {
        return std::wstring();
    }
    return Wide(map->l_name);
}

std::vector<std::wstring> LibraryFilesIn(const std::wstring& folder) {
    std::vector<std::wstring> files;
    std::string native = Utf8(folder);
    if (native.empty()) {
        return files;
    }
    if (native.back() != '/') {
        native += '/';
    }
    DIR* listing = ::opendir(native.c_str());
    if (listing == nullptr) {
        return files;
    }
    std::vector<std::string> names;
    while (const struct dirent* item = ::readdir(listing)) {
        std::string name = item->d_name;
        struct stat info {};
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0 &&
            ::stat((native + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            names.push_back(name);
        }
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::wstring path = Wide(native + name);
        if (!path.empty()) {
            files.push_back(path);
        }
    }
    return files;
}

std::vector<std::wstring> InstalledCodecFolders() {
    return {};
}

wchar_t* SystemAllocString(const wchar_t* /*text*/) {
    return nullptr;
}

void SystemFreeString(wchar_t* /*text*/) {}

}  // namespace vek::platform
