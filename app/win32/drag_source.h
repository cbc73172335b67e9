// Dragging entries out of the archive list. Nothing is extracted while the drag runs and no file
// data is handed to the shell: the data object offers one placeholder virtual file per selected
// row, whose contents are never delivered. Where the entries went is learnt afterwards through
// the shell extension's handshake, and an ordinary extraction job writes them there.
#pragma once

#include <windows.h>

#include <ole2.h>

// One drag's data object: "FileGroupDescriptorW" with the placeholder descriptors, then
// "FileContents", which every rendering request is refused.
class CMyOleDataSource final : public IDataObject {
  public:
    // Takes over descriptors (a FILEGROUPDESCRIPTORW in global memory, or null when it could
    // not be made: only the contents are offered then). Reference count 1; null without memory.
    static CMyOleDataSource* Create(HGLOBAL descriptors);

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override;
    STDMETHODIMP GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    STDMETHODIMP QueryGetData(FORMATETC* format) override;
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    STDMETHODIMP SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
    STDMETHODIMP DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink,
                         DWORD* connection) override;
    STDMETHODIMP DUnadvise(DWORD connection) override;
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA** out) override;

  private:
    explicit CMyOleDataSource(HGLOBAL descriptors);
    ~CMyOleDataSource();
    CMyOleDataSource(const CMyOleDataSource&) = delete;
    CMyOleDataSource& operator=(const CMyOleDataSource&) = delete;
    // The offered format that format asks for (with a medium it accepts), or null.
    const FORMATETC* Offered(const FORMATETC* format) const;

    LONG m_references = 1;
    HGLOBAL m_descriptors;
    FORMATETC m_formats[2] = {};
    UINT m_formatCount = 0;
};

// The drop source of one drag: escape or another mouse button cancels, releasing the left button
// drops once the drag has really begun (the cursor left the start rectangle or the drag delay
// passed) and cancels before. The result of the last QueryContinueDrag is kept for afterwards.
class CMyOleDropSource final : public IDropSource {
  public:
    // start: the cursor's screen position when the drag began. Reference count 1.
    static CMyOleDropSource* Create(POINT start);
    HRESULT GetLastResult() const { return m_lastResult; }

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    STDMETHODIMP GiveFeedback(DWORD effect) override;

  private:
    explicit CMyOleDropSource(POINT start);
    ~CMyOleDropSource() = default;
    CMyOleDropSource(const CMyOleDropSource&) = delete;
    CMyOleDropSource& operator=(const CMyOleDropSource&) = delete;
    bool HasBegun();

    LONG m_references = 1;
    HRESULT m_lastResult = S_OK;
    RECT m_startRect = {};
    DWORD m_startTick = 0;
    DWORD m_delayMs = DD_DEFDRAGDELAY;
    bool m_begun = false;
};

// The placeholder descriptors of the list's selected rows: one per row, all named with nineteen
// number signs and 512 bytes long. Null when the memory cannot be had.
HGLOBAL MakePlaceholderDescriptors(HWND list);

// Runs the drag of the list's selected rows in the system's modal drag loop, copy and move
// allowed; returns the drop source's last QueryContinueDrag result (DRAGDROP_S_DROP when the
// user released the button over some target).
HRESULT RunEntryDrag(HWND list);
