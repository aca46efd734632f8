// Ed25519 signatures over downloaded archives.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "mirelo/core/Bytes.h"

namespace mirelo::update {

// The 32-byte public key from its strict base64 text (no whitespace, no line breaks); no value otherwise.
std::optional<Bytes> decodePublicKey(std::string_view base64);

// True only when `signatureBase64` is a valid 64-byte Ed25519 signature of exactly `message` under `publicKey`.
bool verifySignature(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                     std::string_view signatureBase64);

}  // namespace mirelo::update
