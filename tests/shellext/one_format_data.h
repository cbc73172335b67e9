// A data object as the shell hands one to a handler: one clipboard format in global memory (or
// none at all), read with GetData; everything else a drop target might ask is refused.
#pragma once

#include <windows.h>

#include <ole2.h>

#include <cstring>
#include <vector>

namespace shelltest {

// The object starts with one reference owned by its creator. Release deletes it when the count
// reaches zero, so it must be created with new.
class COneFormatData final : public IDataObject {
  public:
    // format 0 offers nothing.
    COneFormatData(CLIPFORMAT format, std::vector<BYTE> bytes)
        : m_format(format), m_bytes(std::move(bytes)) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        // Only IUnknown and IDataObject are answered. Any other request gets a null out-pointer.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *out = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG count = --m_references;
        if (count == 0) {
            delete this;
        }
        return count;
    }
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) {
            return DV_E_FORMATETC;
        }
        // Each successful call allocates a fresh zero-filled global copy of the bytes. Because
        // pUnkForRelease is null, the receiver owns the HGLOBAL and frees it.
        HGLOBAL global = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, m_bytes.size());
        if (global == nullptr) {
            return E_OUTOFMEMORY;
        }
        std::memcpy(::GlobalLock(global), m_bytes.data(), m_bytes.size());
        ::GlobalUnlock(global);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = global;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* format) override {
        // Format 0 never matches. Otherwise the format must equal the stored one, and the request
        // must include TYMED_HGLOBAL among its media.
        return m_format != 0 && format->cfFormat == m_format && (format->tymed & TYMED_HGLOBAL)
                   ? S_OK
                   : DV_E_FORMATETC;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        // ptd is set to null even though the call reports E_NOTIMPL, so a caller never reads an
        // unset pointer.
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

  private:
    CLIPFORMAT m_format;
    std::vector<BYTE> m_bytes;
    ULONG m_references = 1;
};

}  // namespace shelltest
