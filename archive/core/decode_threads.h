// How many threads an extraction may decode on. One keeps everything on the extracting thread;
// by default a format that can decode ahead (ZIP) uses a second thread where the machine has a
// second processor. A process-wide setting: a host that wants its other processors for itself,
// or a test comparing both ways, sets it.
#pragma once

// 0 restores the default.
void VekSetDecodeThreads(unsigned count);
unsigned VekDecodeThreads();
