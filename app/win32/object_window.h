// Windows whose messages a C++ object handles: the object handed to CreateWindowExW as its
// creation parameter gets every message in its HandleMessage from WM_NCCREATE on, through one
// window procedure that lets no exception reach the system. The class makes the procedure its
// friend and keeps its window handle in m_hwnd.
#pragma once

#include <windows.h>

template <class T>
LRESULT CALLBACK ObjectWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    T* self = nullptr;
    if (message == WM_NCCREATE) {
        self = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->m_hwnd = hwnd;
    } else {
        self = reinterpret_cast<T*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (self == nullptr) {
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // Whatever a handler throws (running out of memory, mostly) ends here: a failed creation
    // fails the window, any other message counts as handled.
    try {
        return self->HandleMessage(message, wParam, lParam);
    } catch (...) {
        return message == WM_CREATE ? -1 : 0;
    }
}
