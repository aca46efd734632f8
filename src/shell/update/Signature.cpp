// Ed25519 verification through OpenSSL's one-shot EVP_DigestVerify.
#include "mirelo/update/Signature.h"

#include <memory>

#include <openssl/evp.h>

namespace mirelo::update {
namespace {

// Checks a detached Ed25519 signature over a whole message held in memory. Key and signature
// arrive as base64 or raw bytes and must have their exact raw lengths before OpenSSL sees them.
// The deleters release the OpenSSL objects on each return path.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

constexpr std::size_t publicKeySize = 32;
constexpr std::size_t signatureSize = 64;

}  // namespace

std::optional<Bytes> decodePublicKey(std::string_view base64) {
    auto key = base64Decode(base64);
    if (!key || key->size() != publicKeySize) return std::nullopt;
    return key;
}

bool verifySignature(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                     std::string_view signatureBase64) {
    if (publicKey.size() != publicKeySize) return false;
    const auto signature = base64Decode(signatureBase64);
    if (!signature || signature->size() != signatureSize) return false;
    // The raw key constructor takes the bare 32 bytes, with no PEM or DER wrapping.
    std::unique_ptr<EVP_PKEY, KeyFree> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // The digest stays null because Ed25519 does its own hashing.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Zero means a mismatch and other values an error, so just 1 counts as valid.
    return EVP_DigestVerify(context.get(), signature->data(), signature->size(), message.data(), message.size()) == 1;
}

}  // namespace mirelo::update
