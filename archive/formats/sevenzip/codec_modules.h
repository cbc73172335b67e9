// Codec modules: libraries in a Codecs folder beside the codec library that add decoders its
// archive handlers do not hold themselves (Debian's library, for one, leaves RAR's decoders to
// a module of their own). Every method of every module that loads is offered to each archive
// handler through the library's interface for outside methods, as 7-Zip's own programs do.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "archive/formats/sevenzip/codec_interfaces.h"
#include "archive/platform/dynamic_library.h"

namespace sevenzip {

class CCodecModules final : public ICompressCodecsInfo {
  public:
    // Loads every module of the folders, in order (a method a module earlier in the list
    // offers wins). Modules that do not load, that lack the method exports or whose objects
    // are laid out otherwise than ours are passed over. Never null unless out of memory; the
    // result may hold no method at all.
    static CCodecModules* Load(const std::vector<std::wstring>& folders);

    CCodecModules(const CCodecModules&) = delete;
    CCodecModules& operator=(const CCodecModules&) = delete;

    uint32_t MethodCount() const { return static_cast<uint32_t>(m_methods.size()); }
    // The files whose methods are offered, in order.
    std::vector<std::wstring> ModulePaths() const;

    // Offers the methods to an archive handler that takes outside methods; others are left
    // as they are.
    void AttachTo(IInArchive* archive);

    HRESULT VEK7Z_CALL QueryInterface(const SVekGuid& iid, void** out) override;
    uint32_t VEK7Z_CALL AddRef() override { return ++m_refCount; }
    uint32_t VEK7Z_CALL Release() override;

    HRESULT VEK7Z_CALL GetNumMethods(uint32_t* count) override;
    HRESULT VEK7Z_CALL GetProperty(uint32_t index, PROPID id, PropVariant* value) override;
    HRESULT VEK7Z_CALL CreateDecoder(uint32_t index, const SVekGuid* iid, void** coder) override;
    HRESULT VEK7Z_CALL CreateEncoder(uint32_t index, const SVekGuid* iid, void** coder) override;

  private:
    struct SModule {
        std::wstring path;
        vek::platform::LibraryHandle library = nullptr;
        GetMethodPropertyFunction getProperty = nullptr;
        CreateCoderFunction createDecoder = nullptr;  // null: CreateObject with the class id
        CreateObjectFunction createObject = nullptr;
        void(VEK7Z_CALL* freeString)(BSTR) = nullptr;  // the module's own (Linux)
    };
    struct SMethod {
        size_t module;
        uint32_t index;  // in its module
        bool hasDecoder;
        SVekGuid decoderId;
    };

    CCodecModules() = default;
    ~CCodecModules();
    bool AddModule(const std::wstring& path);
    void ClearModuleVariant(const SModule& module, PropVariant& value) const;

    std::vector<SModule> m_modules;
    std::vector<SMethod> m_methods;
    // The handlers keep their reference on whichever thread they run; counted atomically.
    std::atomic<uint32_t> m_refCount{0};
};

}  // namespace sevenzip
