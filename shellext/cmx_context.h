// CCMXContext: Explorer's context-menu and drag-and-drop handler. One object per menu or drop:
// Initialize takes the selection, QueryContextMenu inserts the items, InvokeCommand starts the
// main program, cmd.exe or 7-Zip's GUI program.
#pragma once

#include <windows.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "shellext/menu_plan.h"

extern const CLSID CLSID_CMXContext;

class CCMXContext final : public IShellExtInit, public IContextMenu, public IObjectWithSite {
  public:
    // The class factory's CreateInstance: standalone, or aggregated when outer is given (then
    // only IUnknown may be asked for and the inner unknown is handed out).
    static HRESULT Create(IUnknown* outer, REFIID riid, void** out);

    // IUnknown (delegates to the outer object when aggregated)
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IShellExtInit
    STDMETHODIMP Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* data, HKEY progId) override;

    // IContextMenu
    STDMETHODIMP QueryContextMenu(HMENU menu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast,
                                  UINT flags) override;
    STDMETHODIMP InvokeCommand(CMINVOKECOMMANDINFO* info) override;
    STDMETHODIMP GetCommandString(UINT_PTR idCmd, UINT type, UINT* reserved, CHAR* name,
                                  UINT size) override;

    // IObjectWithSite
    STDMETHODIMP SetSite(IUnknown* site) override;
    STDMETHODIMP GetSite(REFIID riid, void** out) override;

  private:
    // The object's own IUnknown, the one an aggregating outer object holds.
    class CInner : public IUnknown {
      public:
        explicit CInner(CCMXContext* owner) : m_owner(owner) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;

      private:
        CCMXContext* m_owner;
    };

    explicit CCMXContext(IUnknown* outer);
    ~CCMXContext();
    CCMXContext(const CCMXContext&) = delete;
    CCMXContext& operator=(const CCMXContext&) = delete;

    HRESULT RunCommand(int command);
    HRESULT StartMain(const std::wstring& parameters);

    CInner m_inner;
    IUnknown* m_outer;  // the outer object, or the inner unknown when standalone
    LONG m_references = 0;

    ShellSettings m_settings;
    std::vector<std::wstring> m_paths;
    std::wstring m_first;
    bool m_background = false;
    std::wstring m_dropFolder;
    SelectionFacts m_facts;
    std::wstring m_currentFolder;
    std::wstring m_zipName;
    std::vector<int> m_commands;
    IUnknown* m_site = nullptr;
    HBITMAP m_productBitmap = nullptr;
    HBITMAP m_consoleBitmap = nullptr;
    HANDLE m_dropMutex = nullptr;
    HANDLE m_worker = nullptr;
};
