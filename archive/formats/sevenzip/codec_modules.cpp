#include "archive/formats/sevenzip/codec_modules.h"

#include <cstring>
#include <new>

namespace sevenzip {
namespace {

constexpr SVekGuid kIidUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The byte length a BSTR carries in the four bytes before its text (on both systems).
uint32_t StringByteLength(BSTR text) {
    uint32_t length = 0;
    std::memcpy(&length, reinterpret_cast<const char*>(text) - sizeof(length), sizeof(length));
    return length;
}

template <typename Function>
Function Find(vek::platform::LibraryHandle library, const char* name) {
    return reinterpret_cast<Function>(vek::platform::FindLibrarySymbol(library, name));
}

}  // namespace

CCodecModules* CCodecModules::Load(const std::vector<std::wstring>& folders) {
    auto* modules = new (std::nothrow) CCodecModules();
    if (modules == nullptr) {
        return nullptr;
    }
    try {
        for (const std::wstring& folder : folders) {
            for (const std::wstring& path : vek::platform::LibraryFilesIn(folder)) {
                modules->AddModule(path);
            }
        }
    } catch (const std::bad_alloc&) {
        // What was read before memory ran out is still offered.
    }
    return modules;
}

CCodecModules::~CCodecModules() {
    for (const SModule& module : m_modules) {
        vek::platform::FreeLibraryFile(module.library);
    }
}

bool CCodecModules::AddModule(const std::wstring& path) {
    SModule module;
    module.path = path;
    module.library = vek::platform::LoadLibraryFile(path.c_str());
    if (module.library == nullptr) {
        return false;
    }
    auto count = Find<GetNumberOfMethodsFunction>(module.library, "GetNumberOfMethods");
    module.getProperty = Find<GetMethodPropertyFunction>(module.library, "GetMethodProperty");
    module.createDecoder = Find<CreateCoderFunction>(module.library, "CreateDecoder");
    module.createObject = Find<CreateObjectFunction>(module.library, "CreateObject");
    module.freeString = reinterpret_cast<void(VEK7Z_CALL*)(BSTR)>(
        vek::platform::FindLibrarySymbol(module.library, "SysFreeString"));
    // Objects are called through our own declarations: a module must say that its IUnknown
    // has the three slots alone. Modules of Windows builds never said anything and always
    // had that layout; on Linux a module that does not say is of the older kind, with a
    // virtual destructor in between.
    uint32_t layout = 1;
#ifdef _WIN32
    layout = kInterfaceWithoutVirtualDestructor;
#endif
    if (auto moduleProp = Find<GetModulePropFunction>(module.library, "GetModuleProp")) {
        PropVariant value{};
        if (moduleProp(kModuleInterfaceType, &value) == kOk) {
            if (value.vt == VT_UI4) {
                layout = value.ulVal;
            } else if (value.vt != VT_EMPTY) {
                layout = 1;
            }
        }
        ClearModuleVariant(module, value);
    }
    uint32_t methods = 0;
    if (layout != kInterfaceWithoutVirtualDestructor || count == nullptr ||
        module.getProperty == nullptr ||
        (module.createDecoder == nullptr && module.createObject == nullptr) ||
        count(&methods) != kOk || methods == 0) {
        vek::platform::FreeLibraryFile(module.library);
        return false;
    }
    const size_t moduleIndex = m_modules.size();
    m_modules.push_back(module);
    for (uint32_t i = 0; i < methods; ++i) {
        SMethod method{moduleIndex, i, false, {}};
        PropVariant id{};
        bool known = module.getProperty(i, kMethodId, &id) == kOk && id.vt == VT_UI8;
        ClearModuleVariant(module, id);
        if (!known) {
            continue;  // a method of an interface older than this one
        }
        PropVariant decoder{};
        if (module.getProperty(i, kMethodDecoder, &decoder) == kOk && decoder.vt == VT_BSTR &&
            decoder.bstrVal != nullptr && StringByteLength(decoder.bstrVal) == sizeof(SVekGuid)) {
            std::memcpy(&method.decoderId, decoder.bstrVal, sizeof(SVekGuid));
            method.hasDecoder = true;
        }
        ClearModuleVariant(module, decoder);
        m_methods.push_back(method);
    }
    return true;
}

void CCodecModules::ClearModuleVariant(const SModule& module, PropVariant& value) const {
    if (value.vt == VT_BSTR && value.bstrVal != nullptr) {
        if (module.freeString != nullptr) {
            module.freeString(value.bstrVal);
        } else {
            vek::platform::SystemFreeString(value.bstrVal);
        }
    }
    value.vt = VT_EMPTY;
    value.uhVal = 0;
}

std::vector<std::wstring> CCodecModules::ModulePaths() const {
    std::vector<std::wstring> paths;
    for (const SModule& module : m_modules) {
        paths.push_back(module.path);
    }
    return paths;
}

void CCodecModules::AttachTo(IInArchive* archive) {
    if (archive == nullptr || m_methods.empty()) {
        return;
    }
    void* held = nullptr;
    if (archive->QueryInterface(ISetCompressCodecsInfo::kIid, &held) != kOk || held == nullptr) {
        return;
    }
    auto* setter = static_cast<ISetCompressCodecsInfo*>(held);
    // The handler keeps its own reference for as long as it lives.
    setter->SetCompressCodecsInfo(this);
    setter->Release();
}

HRESULT CCodecModules::QueryInterface(const SVekGuid& iid, void** out) {
    if (out == nullptr) {
        return kNoInterface;
    }
    *out = nullptr;
    if (!(iid == kIidUnknown) && !(iid == ICompressCodecsInfo::kIid)) {
        return kNoInterface;
    }
    *out = static_cast<ICompressCodecsInfo*>(this);
    AddRef();
    return kOk;
}

uint32_t CCodecModules::Release() {
    uint32_t left = --m_refCount;
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT CCodecModules::GetNumMethods(uint32_t* count) {
    if (count == nullptr) {
        return kInvalidArgument;
    }
    *count = MethodCount();
    return kOk;
}

HRESULT CCodecModules::GetProperty(uint32_t index, PROPID id, PropVariant* value) {
    if (value == nullptr || index >= m_methods.size()) {
        return kInvalidArgument;
    }
    const SMethod& method = m_methods[index];
    value->vt = VT_EMPTY;
    value->uhVal = 0;
    switch (id) {
        case kMethodDecoderIsAssigned:
            value->vt = VT_BOOL;
            value->boolVal = method.hasDecoder ? VARIANT_TRUE : 0;
            return kOk;
        // Extraction only: no module is asked to compress (the RAR module's licence allows
        // nothing else, and the system compresses nothing itself).
        case kMethodEncoderIsAssigned:
            value->vt = VT_BOOL;
            value->boolVal = 0;
            return kOk;
        case kMethodEncoder:
            return kOk;
        default:
            // The module's own answer, in its own allocator: the library frees it with the
            // same allocator (OLE's on Windows, the C library's behind both on Linux).
            return m_modules[method.module].getProperty(method.index, id, value);
    }
}

HRESULT CCodecModules::CreateDecoder(uint32_t index, const SVekGuid* iid, void** coder) {
    if (coder == nullptr || iid == nullptr || index >= m_methods.size()) {
        return kInvalidArgument;
    }
    *coder = nullptr;
    const SMethod& method = m_methods[index];
    if (!method.hasDecoder) {
        return kNotImplemented;
    }
    const SModule& module = m_modules[method.module];
    if (module.createDecoder != nullptr) {
        return module.createDecoder(method.index, iid, coder);
    }
    return module.createObject(&method.decoderId, iid, coder);
}

HRESULT CCodecModules::CreateEncoder(uint32_t index, const SVekGuid* iid, void** coder) {
    if (coder != nullptr) {
        *coder = nullptr;
    }
    (void)index;
    (void)iid;
    return kNotImplemented;
}

}  // namespace sevenzip
