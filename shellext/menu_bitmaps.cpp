/*
 * Loads a bitmap resource, copies it into a new 24-bit DIB section and paints its magenta pixels
 * with the menu colour. The caller owns the returned bitmap, and null comes back when loading,
 * creating or copying fails.
 */
#include "shellext/menu_bitmaps.h"

#include <cstdint>
#include <cstring>

HBITMAP LoadMenuBitmap(HINSTANCE instance, int resource) {
    HBITMAP source = static_cast<HBITMAP>(::LoadImageW(instance, MAKEINTRESOURCEW(resource),
                                                       IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (source == nullptr) {
        return nullptr;
    }
    BITMAP info{};
    ::GetObjectW(source, sizeof(info), &info);

    // A bottom-up 24-bit copy whatever depth the resource has.
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // A positive height makes the copy bottom-up.
    header.bmiHeader.biWidth = info.bmWidth;
    header.bmiHeader.biHeight = info.bmHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 24;
    header.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP result = ::CreateDIBSection(screen, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (result != nullptr && ::GetDIBits(screen, source, 0, static_cast<UINT>(info.bmHeight), bits,
                                         &header, DIB_RGB_COLORS) != 0) {
        COLORREF menu = ::GetSysColor(COLOR_MENU);
        const uint8_t menuBgr[3] = {GetBValue(menu), GetGValue(menu), GetRValue(menu)};
        // Rows of a 24-bit DIB are padded to four bytes: a width of 15 gives 45 bytes, which
        // rounds up to 48.
        size_t stride = (static_cast<size_t>(info.bmWidth) * 3 + 3) & ~static_cast<size_t>(3);
        auto* pixels = static_cast<uint8_t*>(bits);
        for (LONG y = 0; y < info.bmHeight; ++y) {
            uint8_t* row = pixels + stride * static_cast<size_t>(y);
            for (LONG x = 0; x < info.bmWidth; ++x) {
                uint8_t* pixel = row + x * 3;
                // Bytes are stored blue, green, red, so this test matches magenta (255, 0, 255).
                if (pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 255) {
                    std::memcpy(pixel, menuBgr, 3);
                }
            }
        }
        ::GdiFlush();
    } else if (result != nullptr) {
        ::DeleteObject(result);
        result = nullptr;
    }
    ::ReleaseDC(nullptr, screen);
    ::DeleteObject(source);
    return result;
}
