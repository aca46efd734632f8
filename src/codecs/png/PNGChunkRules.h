// The chunk rules of the PNG output path: the metadata allow-list and the sRGB marking.
#pragma once

#include "mirelo/imaging/Properties.h"

#include <cstdint>
#include <span>

namespace mirelo::pngrules {

// The file rebuilt from its signature and the chunks on the 18-type allow-list, in their order and byte for
// byte (CRCs untouched); fewer than 12 trailing bytes are dropped. Throws CodecError::invalidInput when a
// chunk claims more bytes than remain.
ByteString allowListed(std::span<const std::uint8_t> file);

// True when a chunk walk finds iCCP, sRGB, gAMA, cHRM or cICP. The walk stops at a length that does not fit.
bool hasColourDescription(std::span<const std::uint8_t> file);

// Whether the "sRGB" chunk goes in: the image is in the named sRGB space, the optimised file is at least
// 13 bytes below the optimiser's input, and it describes no colour of its own.
bool wantsSRGBMark(bool namedSRGB, std::size_t inputLength, std::span<const std::uint8_t> optimised);

// Inserts the 13-byte "sRGB" chunk (perceptual) straight after the signature and IHDR.
void insertSRGBMark(ByteString& optimised);

}  // namespace mirelo::pngrules
