#include "archive/formats/sevenzip/codec_library.h"

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "archive/formats/sevenzip/codec_modules.h"

namespace sevenzip {

bool CCodecLibrary::Load(const wchar_t* path) {
    Free();
    std::vector<std::wstring> candidates;
    if (path != nullptr) {
        candidates.push_back(path);
    } else {
        candidates = vek::platform::CodecLibraryCandidates();
    }
    for (const std::wstring& candidate : candidates) {
        vek::platform::LibraryHandle library = vek::platform::LoadLibraryFile(candidate.c_str());
        if (library == nullptr) {
            continue;
        }
        auto create = reinterpret_cast<CreateObjectFunction>(
            vek::platform::FindLibrarySymbol(library, "CreateObject"));
        if (create == nullptr) {
            vek::platform::FreeLibraryFile(library);
            continue;
        }
        m_library = library;
        m_createObject = create;
        // Where the library brings its own BSTR functions (Linux), its strings must go through
        // them; on Windows it uses OLE's.
        m_allocString = reinterpret_cast<AllocStringFunction>(
            vek::platform::FindLibrarySymbol(library, "SysAllocString"));
        m_freeString = reinterpret_cast<FreeStringFunction>(
            vek::platform::FindLibrarySymbol(library, "SysFreeString"));
        if (m_allocString == nullptr || m_freeString == nullptr) {
            m_allocString = nullptr;
            m_freeString = nullptr;
        }
        m_path = vek::platform::LibraryFilePath(library);
        if (m_path.empty()) {
            m_path = candidate;
        }
        LoadModules();
        return true;
    }
    return false;
}

namespace {

// The Codecs folder inside a folder given with its trailing separator.
std::wstring CodecsFolderIn(const std::wstring& folder) {
    wchar_t separator = folder.empty() ? L'/' : folder.back();
    return folder + L"Codecs" + separator;
}

}  // namespace

void CCodecLibrary::LoadModules() {
    // Beside the library we use first: its modules are built for it. Then beside an installed
    // 7-Zip's library, whose modules speak the same interface.
    std::vector<std::wstring> folders;
    size_t cut = m_path.find_last_of(L"\\/");
    if (cut != std::wstring::npos) {
        folders.push_back(CodecsFolderIn(m_path.substr(0, cut + 1)));
    }
    for (const std::wstring& installed : vek::platform::InstalledCodecFolders()) {
        std::wstring folder = CodecsFolderIn(installed);
        // Windows names folders without regard to case.
        bool same = std::any_of(folders.begin(), folders.end(), [&](const std::wstring& known) {
            return known.size() == folder.size() &&
                   std::equal(known.begin(), known.end(), folder.begin(), [](wchar_t a, wchar_t b) {
                       return std::towlower(static_cast<wint_t>(a)) ==
                              std::towlower(static_cast<wint_t>(b));
                   });
        });
        if (!same) {
            folders.push_back(folder);
        }
    }
    m_modules = CCodecModules::Load(folders);
    if (m_modules != nullptr) {
        m_modules->AddRef();
    }
}

std::vector<std::wstring> CCodecLibrary::ModulePaths() const {
    return m_modules != nullptr ? m_modules->ModulePaths() : std::vector<std::wstring>();
}

void CCodecLibrary::Free() {
    // The handlers that held the modules are gone by now; the modules go before the library.
    if (m_modules != nullptr) {
        m_modules->Release();
        m_modules = nullptr;
    }
    m_path.clear();
    vek::platform::FreeLibraryFile(m_library);
    m_library = nullptr;
    m_createObject = nullptr;
    m_allocString = nullptr;
    m_freeString = nullptr;
}

IInArchive* CCodecLibrary::CreateArchive(const SVekGuid& formatId) const {
    if (m_createObject == nullptr) {
        return nullptr;
    }
    void* object = nullptr;
    if (m_createObject(&formatId, &IInArchive::kIid, &object) != kOk || object == nullptr) {
        return nullptr;
    }
    auto* archive = static_cast<IInArchive*>(object);
    if (m_modules != nullptr) {
        m_modules->AttachTo(archive);
    }
    return archive;
}

BSTR CCodecLibrary::AllocString(const wchar_t* text) const {
    return m_allocString != nullptr ? m_allocString(text) : vek::platform::SystemAllocString(text);
}

void CCodecLibrary::ClearVariant(PropVariant& value) const {
    if (value.vt == VT_BSTR && value.bstrVal != nullptr) {
        if (m_freeString != nullptr) {
            m_freeString(value.bstrVal);
        } else {
            vek::platform::SystemFreeString(value.bstrVal);
        }
    }
    // The bridge asks only for properties of these types and strings; anything else the
    // library may hand out (arrays, blobs) would be freed by its type, so it is not accepted.
    value.vt = VT_EMPTY;
    value.uhVal = 0;
}

}  // namespace sevenzip
