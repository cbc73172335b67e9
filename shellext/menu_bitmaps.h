// The menu bitmaps: loaded from the DLL's resources, made 24 bits per pixel, and their magenta
// background replaced by the menu colour so they sit on the menu like icons.
#pragma once

#include <windows.h>

HBITMAP LoadMenuBitmap(HINSTANCE instance, int resource);
