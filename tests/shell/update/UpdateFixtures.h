// Fixtures the update tests make for themselves: signing keys, signatures, tar.gz archives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mirelo/core/Bytes.h"

namespace mirelo::update::testing {

// A fresh Ed25519 key pair.
struct SigningKey {
    SigningKey();
    std::string publicKeyBase64() const;
    Bytes publicKey() const;
    // The base64 signature of `message`.
    std::string sign(const Bytes& message) const;

    Bytes privateKey;  // the 32-byte seed
};

struct ArchiveEntry {
    std::string path;
    std::string contents;       // for files
    int mode = 0644;
    enum Kind { file, directory, symlink, hardlink } kind = file;
    std::string target;         // for links
};

// A gzip-compressed tar of `entries`, in memory.
Bytes makeArchive(const std::vector<ArchiveEntry>& entries);

// An installation archive: the launcher (the given program's bytes), a program file, and the file that
// says the build.
Bytes makeInstallationArchive(const Bytes& launcher, const std::string& version, const std::string& build = "120");

}  // namespace mirelo::update::testing
