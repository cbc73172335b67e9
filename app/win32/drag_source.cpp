/*
 * Builds the two COM objects of a drag out of the archive list and runs the system's drag loop
 * with them. RunEntryDrag makes a descriptor block from the selected rows and hands it to a data
 * object, which owns and frees it. It then creates a drop source from the current cursor position
 * and lets DoDragDrop query both until the button is released or the drag is cancelled. The data
 * object serves only copies of the descriptor block. The drop source records its last decision,
 * which RunEntryDrag returns once both objects are released.
 */
#include "app/win32/drag_source.h"

#include <commctrl.h>
#include <shlobj.h>

#include <cstddef>
#include <cstring>
#include <new>

namespace {

// Registered on first use and cached in the static, so later calls skip the system call.
UINT DescriptorFormat() {
    static const UINT format = ::RegisterClipboardFormatW(CFSTR_FILEDESCRIPTORW);
    return format;
}

UINT ContentsFormat() {
    static const UINT format = ::RegisterClipboardFormatW(CFSTR_FILECONTENTS);
    return format;
}

// A copy of global memory for a receiver that frees it when it is done.
HGLOBAL CopyGlobal(HGLOBAL source) {
    SIZE_T size = ::GlobalSize(source);
    HGLOBAL copy = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, size);
    if (copy == nullptr) {
        return nullptr;
    }
    const void* from = ::GlobalLock(source);
    void* to = ::GlobalLock(copy);
    if (from != nullptr && to != nullptr) {
        std::memcpy(to, from, size);
    }
    if (from != nullptr) {
        ::GlobalUnlock(source);
    }
    if (to != nullptr) {
        ::GlobalUnlock(copy);
    }
    // Both locks are undone before this check so that neither block stays locked. On failure the
    // new block is freed and null is returned, which GetData turns into E_OUTOFMEMORY.
    if (from == nullptr || to == nullptr) {
        ::GlobalFree(copy);
        return nullptr;
    }
    return copy;
}

}  // namespace

// When the object cannot be allocated, the descriptors it would have owned are freed here, so the
// caller never frees them, whatever Create returns.
CMyOleDataSource* CMyOleDataSource::Create(HGLOBAL descriptors) {
    CMyOleDataSource* source = new (std::nothrow) CMyOleDataSource(descriptors);
    if (source == nullptr && descriptors != nullptr) {
        ::GlobalFree(descriptors);
    }
    return source;
}

CMyOleDataSource::CMyOleDataSource(HGLOBAL descriptors) : m_descriptors(descriptors) {
    if (m_descriptors != nullptr) {
        // The descriptor format comes first when there is a block, so enumeration lists it before
        // the contents. m_formatCount ends at 1 or 2, within the two-entry array.
        m_formats[m_formatCount++] = {static_cast<CLIPFORMAT>(DescriptorFormat()), nullptr,
                                      DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    }
    m_formats[m_formatCount++] = {static_cast<CLIPFORMAT>(ContentsFormat()), nullptr,
                                  DVASPECT_CONTENT, -1, TYMED_HGLOBAL | TYMED_ISTREAM};
}

// Only the object's own block is freed here; each copy handed out by GetData belongs to its
// receiver.
CMyOleDataSource::~CMyOleDataSource() {
    if (m_descriptors != nullptr) {
        ::GlobalFree(m_descriptors);
    }
}

STDMETHODIMP CMyOleDataSource::QueryInterface(REFIID riid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
        *out = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMyOleDataSource::AddRef() {
    return static_cast<ULONG>(::InterlockedIncrement(&m_references));
}

// The count is returned from the local because the members are gone after delete this.
STDMETHODIMP_(ULONG) CMyOleDataSource::Release() {
    LONG count = ::InterlockedDecrement(&m_references);
    if (count == 0) {
        delete this;
    }
    return static_cast<ULONG>(count);
}

// A request matches when its aspect is content, its format id equals an offered one and at least
// one of its media bits is offered. For example, FileContents asked on TYMED_ISTREAM matches the
// second entry. lindex and the target device are not compared.
const FORMATETC* CMyOleDataSource::Offered(const FORMATETC* format) const {
    if (format == nullptr || format->dwAspect != DVASPECT_CONTENT) {
        return nullptr;
    }
    for (UINT i = 0; i < m_formatCount; ++i) {
        if (m_formats[i].cfFormat == format->cfFormat && (m_formats[i].tymed & format->tymed)) {
            return &m_formats[i];
        }
    }
    return nullptr;
}

STDMETHODIMP CMyOleDataSource::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (medium == nullptr) {
        return E_POINTER;
    }
    const FORMATETC* offered = Offered(format);
    // The file contents are offered but never rendered: Explorer cannot have them, and the
    // entries are extracted by the program itself once it knows the folder.
    if (offered == nullptr || offered->cfFormat != DescriptorFormat()) {
        return DV_E_FORMATETC;
    }
    // A fresh copy is made on each call because the receiver owns the returned medium
    // (pUnkForRelease is null) and releases it itself. This keeps m_descriptors valid for later
    // requests. The descriptor format is offered only when m_descriptors is non-null, so the copy
    // never starts from a null block.
    HGLOBAL copy = CopyGlobal(m_descriptors);
    if (copy == nullptr) {
        return E_OUTOFMEMORY;
    }
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = copy;
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

STDMETHODIMP CMyOleDataSource::GetDataHere(FORMATETC*, STGMEDIUM*) {
    return DV_E_FORMATETC;
}

STDMETHODIMP CMyOleDataSource::QueryGetData(FORMATETC* format) {
    return Offered(format) != nullptr ? S_OK : DV_E_FORMATETC;
}

// Says that no conversion is needed; only the target device of out is cleared.
STDMETHODIMP CMyOleDataSource::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

STDMETHODIMP CMyOleDataSource::SetData(FORMATETC*, STGMEDIUM*, BOOL) {
    return E_NOTIMPL;
}

STDMETHODIMP CMyOleDataSource::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    // Only the get direction is listed, from the m_formatCount entries actually offered.
    if (direction != DATADIR_GET) {
        return E_NOTIMPL;
    }
    return ::SHCreateStdEnumFmtEtc(m_formatCount, m_formats, out);
}

STDMETHODIMP CMyOleDataSource::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) {
    return OLE_E_ADVISENOTSUPPORTED;
}

STDMETHODIMP CMyOleDataSource::DUnadvise(DWORD) {
    return OLE_E_ADVISENOTSUPPORTED;
}

STDMETHODIMP CMyOleDataSource::EnumDAdvise(IEnumSTATDATA**) {
    return OLE_E_ADVISENOTSUPPORTED;
}

CMyOleDropSource* CMyOleDropSource::Create(POINT start) {
    return new (std::nothrow) CMyOleDropSource(start);
}

CMyOleDropSource::CMyOleDropSource(POINT start) : m_startTick(::GetTickCount()) {
    // The drag has begun once the cursor leaves this rectangle or the delay has passed; the
    // user's own settings for both are honoured, as the system's drag detection does.
    int distance =
        static_cast<int>(::GetProfileIntW(L"windows", L"DragMinDist", DD_DEFDRAGMINDIST));
    m_delayMs = ::GetProfileIntW(L"windows", L"DragDelay", DD_DEFDRAGDELAY);
    // With a distance of 2 and a start at (100, 200), the rectangle is (98, 198)-(102, 202).
    // PtInRect excludes the right and bottom edges, so the cursor at x 102 already counts as
    // having left.
    m_startRect = {start.x, start.y, start.x, start.y};
    ::InflateRect(&m_startRect, distance, distance);
}

STDMETHODIMP CMyOleDropSource::QueryInterface(REFIID riid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropSource)) {
        *out = static_cast<IDropSource*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMyOleDropSource::AddRef() {
    return static_cast<ULONG>(::InterlockedIncrement(&m_references));
}

STDMETHODIMP_(ULONG) CMyOleDropSource::Release() {
    LONG count = ::InterlockedDecrement(&m_references);
    if (count == 0) {
        delete this;
    }
    return static_cast<ULONG>(count);
}

// Latches: once either test succeeds, m_begun stays true even if the cursor comes back into the
// rectangle. The unsigned tick difference still gives the elapsed time when the counter wraps.
bool CMyOleDropSource::HasBegun() {
    if (!m_begun) {
        POINT cursor = {};
        m_begun = (::GetCursorPos(&cursor) && !::PtInRect(&m_startRect, cursor)) ||
                  ::GetTickCount() - m_startTick >= m_delayMs;
    }
    return m_begun;
}

// A release of the left button drops only after the drag has begun, so a click that barely moved
// is cancelled. While the button stays down, HasBegun is still called so that the start latches as
// soon as it happens.
STDMETHODIMP CMyOleDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
    HRESULT result = S_OK;
    if (escapePressed || (keyState & (MK_RBUTTON | MK_MBUTTON)) != 0) {
        result = DRAGDROP_S_CANCEL;
    } else if ((keyState & MK_LBUTTON) == 0) {
        result = HasBegun() ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
    } else {
        HasBegun();
    }
    // RunEntryDrag reads this after DoDragDrop has returned.
    m_lastResult = result;
    return result;
}

STDMETHODIMP CMyOleDropSource::GiveFeedback(DWORD) {
    // No custom cursors: the system shows its own for the effect the target reports.
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

HGLOBAL MakePlaceholderDescriptors(HWND list) {
    const UINT count = static_cast<UINT>(::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0));
    // There is room for count descriptors after the header. Zero-filling leaves every field not
    // set below, such as the file times, at zero.
    const SIZE_T size = offsetof(FILEGROUPDESCRIPTORW, fgd) + sizeof(FILEDESCRIPTORW) * count;
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, size);
    if (block == nullptr) {
        return nullptr;
    }
    auto* group = static_cast<FILEGROUPDESCRIPTORW*>(::GlobalLock(block));
    if (group == nullptr) {
        ::GlobalFree(block);
        return nullptr;
    }
    group->cItems = count;
    // The rows themselves do not matter: every descriptor is the same placeholder. They are
    // walked so that the count and the descriptors agree even if the selection count was off.
    UINT filled = 0;
    // Starting from -1 makes LVM_GETNEXTITEM search from the first row. The loop stops after count
    // descriptors or when no further selected row is found, so it never writes past the block.
    for (int row = -1; filled < count &&
                       (row = static_cast<int>(::SendMessageW(
                            list, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED))) >= 0;
         ++filled) {
        FILEDESCRIPTORW& descriptor = group->fgd[filled];
        descriptor.dwFlags = FD_ATTRIBUTES | FD_FILESIZE;
        descriptor.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
        descriptor.nFileSizeHigh = 0;
        descriptor.nFileSizeLow = 512;
        ::lstrcpyW(descriptor.cFileName, L"###################");
    }
    // If fewer selected rows were found than counted, cItems shrinks to the descriptors actually
    // filled.
    group->cItems = filled;
    ::GlobalUnlock(block);
    return block;
}

// If either object cannot be made, no drag runs and S_OK is returned, which is not
// DRAGDROP_S_DROP. A null descriptor block still gives a data object, but one that offers only the
// contents.
HRESULT RunEntryDrag(HWND list) {
    CMyOleDataSource* data = CMyOleDataSource::Create(MakePlaceholderDescriptors(list));
    POINT start = {};
    ::GetCursorPos(&start);
    CMyOleDropSource* source = CMyOleDropSource::Create(start);
    HRESULT result = S_OK;
    if (data != nullptr && source != nullptr) {
        DWORD effect = DROPEFFECT_NONE;
        ::DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
        // The result comes from the drop source, not from DoDragDrop's return value or the effect
        // it reports.
        result = source->GetLastResult();
    }
    // Each Release balances the count of 1 that Create started with; an object is deleted only
    // when its count reaches zero.
    if (source != nullptr) {
        source->Release();
    }
    if (data != nullptr) {
        data->Release();
    }
    return result;
}
