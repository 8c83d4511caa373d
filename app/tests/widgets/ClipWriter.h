#pragma once
// A short video clip written at test time with libavcodec's MPEG-4 encoder.

#include <string>

namespace widgetstest {

// `frames` frames of 64x48 at `fps` in the container the file name's
// extension picks; false when anything fails.
bool writeClip(const std::string& path, int frames, int fps);

} // namespace widgetstest
