// Signing keys through OpenSSL and archives through libarchive's writer, made by the tests.
#include "UpdateFixtures.h"

#include <memory>
#include <stdexcept>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace mirelo::update::testing {
namespace {

// Builds test material in memory by driving two C libraries. The small deleters hand their objects
// to unique_ptr, so a throw halfway still frees them. A SigningKey stores just its seed and
// rebuilds the OpenSSL key when asked for its public half or a signature. The installation archive
// is a list of entries passed to makeArchive, so both kinds of archive come from the same writing
// loop.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// A raw Ed25519 private key is its 32-byte seed. OpenSSL returns null for another length, which
// becomes a throw here, so callers get a usable key or none.
std::unique_ptr<EVP_PKEY, KeyFree> privateKeyOf(const Bytes& seed) {
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
    if (!key) throw std::runtime_error("cannot make the key");
    return key;
}

}  // namespace

// The vector gets its 32 bytes before RAND_bytes fills it in place.
SigningKey::SigningKey() : privateKey(32) {
    if (RAND_bytes(privateKey.data(), 32) != 1) throw std::runtime_error("no random bytes");
}

Bytes SigningKey::publicKey() const {
    auto key = privateKeyOf(privateKey);
    Bytes out(32);
    size_t size = out.size();
    EVP_PKEY_get_raw_public_key(key.get(), out.data(), &size);
    return out;
}

std::string SigningKey::publicKeyBase64() const { return base64Encode(publicKey()); }

std::string SigningKey::sign(const Bytes& message) const {
    auto key = privateKeyOf(privateKey);
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // The digest stays null because Ed25519 does its own hashing. It also signs the message in one
    // call, so no update step comes between this and EVP_DigestSign.
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get());
    Bytes signature(64);
    size_t size = signature.size();
    if (EVP_DigestSign(context.get(), signature.data(), &size, message.data(), message.size()) != 1) {
        throw std::runtime_error("cannot sign");
    }
    return base64Encode(signature);
}

// The order matters to libarchive: filter and format before opening, then for an entry its header
// before its data.
Bytes makeArchive(const std::vector<ArchiveEntry>& entries) {
    std::unique_ptr<archive, WriteFree> writer(archive_write_new());
    archive_write_add_filter_gzip(writer.get());
    archive_write_set_format_pax_restricted(writer.get());
    // 8 << 20 is 8,388,608 bytes, the room for the whole compressed archive.
    std::vector<char> buffer(8 << 20);
    size_t used = 0;
    archive_write_open_memory(writer.get(), buffer.data(), buffer.size(), &used);
    for (const auto& item : entries) {
        std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), item.path.c_str());
        archive_entry_set_perm(entry.get(), item.mode);
        switch (item.kind) {
        case ArchiveEntry::file:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            // The size goes into the header, so it must be known before the data is written.
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.contents.size()));
            break;
        case ArchiveEntry::directory:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            break;
        case ArchiveEntry::symlink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), item.target.c_str());
            break;
        case ArchiveEntry::hardlink:
            // A hard link names an earlier path and carries no contents of its own.
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_hardlink(entry.get(), item.target.c_str());
            break;
        }
        archive_write_header(writer.get(), entry.get());
        if (item.kind == ArchiveEntry::file && !item.contents.empty()) {
            archive_write_data(writer.get(), item.contents.data(), item.contents.size());
        }
    }
    // Closing flushes the last compressed bytes, so `used` is complete just after this.
    archive_write_close(writer.get());
    return Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(used));
}

Bytes makeInstallationArchive(const Bytes& launcher, const std::string& version, const std::string& build) {
    return makeArchive({
        {.path = "mirelo", .contents = std::string(launcher.begin(), launcher.end()), .mode = 0755},
        {.path = "bin", .mode = 0755, .kind = ArchiveEntry::directory},
        {.path = "bin/mirelo", .contents = "program " + version, .mode = 0755},
        {.path = "share/mirelo/version.txt", .contents = version},
        {.path = "share/mirelo/current", .kind = ArchiveEntry::symlink, .target = "version.txt"},
        {.path = "share/mirelo/build", .contents = build + "\n"},
    });
}

}  // namespace mirelo::update::testing
