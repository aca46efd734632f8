// What a run leaves behind: final outputs, hidden temporaries, and the shared documents' health.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mirelo::reliability {

// Visible files below `folder` (outputs under their final names).
std::vector<std::filesystem::path> finalFiles(const std::filesystem::path& folder);
// ".mirelo-*.tmp" files below `folder`.
std::vector<std::filesystem::path> temporaries(const std::filesystem::path& folder);

// Why the file is not a whole image of the format its extension names; nothing when it is.
std::optional<std::string> damageOf(const std::filesystem::path& file);

// Why the document does not parse; nothing when it parses or is absent.
std::optional<std::string> ledgerDamage(const std::filesystem::path& dataDirectory);
std::optional<std::string> journalDamage(const std::filesystem::path& dataDirectory);

}  // namespace mirelo::reliability
