#include "app/logic/window_placement.h"

namespace {

constexpr int64_t kMinimumWidth = 400;
constexpr int64_t kMinimumHeight = 300;

// One axis of the fit. The edges come from the registry and may be anything, so the arithmetic
// is done in 64 bits, where no pair of 32-bit edges overflows.
void FitAxis(int64_t* low, int64_t* high, int64_t areaLow, int64_t areaHigh) {
    if (*high - *low > areaHigh - areaLow) {
        *low = areaLow;
        *high = areaHigh;
    } else if (*high > areaHigh) {
        int64_t shift = *high - areaHigh;
        *low -= shift;
        *high -= shift;
    } else if (*low < areaLow) {
        int64_t shift = areaLow - *low;
        *low += shift;
        *high += shift;
    }
}

void Fit(int64_t edges[4], const SWindowRect& area) {
    FitAxis(&edges[0], &edges[2], area.left, area.right);
    FitAxis(&edges[1], &edges[3], area.top, area.bottom);
}

}  // namespace

SWindowRect FitWindowRect(SWindowRect r, SWindowRect workArea) {
    int64_t edges[4] = {r.left, r.top, r.right, r.bottom};
    Fit(edges, workArea);
    if (edges[2] - edges[0] < kMinimumWidth) {
        edges[2] = edges[0] + kMinimumWidth;
    }
    if (edges[3] - edges[1] < kMinimumHeight) {
        edges[3] = edges[1] + kMinimumHeight;
    }
    Fit(edges, workArea);
    // The minimum size made both extents positive, so the second fit put every edge within the
    // work area: all fit in 32 bits again.
    return SWindowRect{static_cast<int32_t>(edges[0]), static_cast<int32_t>(edges[1]),
                       static_cast<int32_t>(edges[2]), static_cast<int32_t>(edges[3])};
}
