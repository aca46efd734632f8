// Worker counts and the AV1 decoder that libavif is given for each encode and decode.
#pragma once

#include <avif/avif.h>

#include <algorithm>
#include <thread>

namespace mirelo::native::avif {

// One worker per core. libaom writes the same bytes with any count from 2 on (its one-thread path
// differs), so at least 2.
inline int encoderThreads(int requested = 0) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(2, requested > 0 ? requested : cores);
}

inline int decoderThreads() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

// dav1d where libavif was built with it (the faster decoder; AV1 decoding is exact, so the pixels are
// the same as libaom's), else libaom.
inline avifCodecChoice decoderChoice() {
    return avifCodecName(AVIF_CODEC_CHOICE_DAV1D, AVIF_CODEC_FLAG_CAN_DECODE) != nullptr ? AVIF_CODEC_CHOICE_DAV1D
                                                                                          : AVIF_CODEC_CHOICE_AOM;
}

}  // namespace mirelo::native::avif
