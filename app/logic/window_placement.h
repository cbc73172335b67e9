// Where the main window opens: the stored rectangle fitted into a monitor's work area.
#pragma once

#include <cstdint>

struct SWindowRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Fits r into workArea: a rectangle wider (higher) than the work area takes its edges; one that
// sticks out on the right (bottom) moves back, else one that sticks out on the left (top) moves
// in. Then it is made at least 400 x 300 (growing right and down) and fitted again.
SWindowRect FitWindowRect(SWindowRect r, SWindowRect workArea);
