// Fuzzes the strict readers of every stored record; whatever reads must write and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "mirelo/core/Json.h"
#include "mirelo/core/OutputResult.h"
#include "mirelo/core/Preset.h"
#include "mirelo/core/PresetDocument.h"
#include "mirelo/core/WatchLedger.h"
#include "mirelo/core/WatchRule.h"

using namespace mirelo;

namespace {

// Feeds text to the record reader that the first byte picks and checks that whatever it accepts
// survives a round trip. Text that a reader refuses ends the run quietly; a broken promise ends in
// an abort, which the fuzzer records as a crash. The ledger has two readers, so its text is also
// put through both and the results compared.
[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

// Reads, writes, reads again and writes again. Only the first read may fail, since everything
// after it works on a record the reader accepted or on text the writer made.
template <class T>
void roundTrip(std::string_view text) {
    T first;
    try {
        first = fromJson<T>(text);
    } catch (const std::exception&) {
        return;  // refusing is always allowed
    }
    std::string written;
    try {
        written = toJson(first);
    } catch (const json::EncodeError& error) {
        fail("a record that reads cannot be written", error.what());
    }
    T second;
    try {
        second = fromJson<T>(written);
    } catch (const std::exception& error) {
        fail("the writer's own output does not read back", written + " (" + error.what() + ")");
    }
    // This call stands outside any try block, so an exception from it goes uncaught and also stops
    // the fuzzer.
    const std::string rewritten = toJson(second);
    // The two texts are compared rather than the two records, so T needs no equality operator.
    if (rewritten != written) fail("a second round trip differs", written + "\n" + rewritten);
    // Compiled only for records that have validate(). It may refuse the record by throwing, but it
    // must not crash.
    if constexpr (requires { first.validate(); }) {
        try {
            first.validate();
        } catch (const std::exception&) {
        }
    }
}

// The ledger read straight from its text reads, and refuses, what the value tree does.
void ledgerAsValueTree(std::string_view text) {
    std::optional<WatchLedger> viaTree;
    std::optional<WatchLedger> viaText;
    try {
        viaTree = WatchLedger::decode(json::parse(text));
    } catch (const std::exception&) {
    }
    try {
        viaText = WatchLedger::decodeText(text);
    } catch (const std::exception&) {
    }
    // Both stay empty when both readers refuse, which counts as agreement; one refusing alone is a
    // mismatch, as are two different ledgers.
    if (viaTree != viaText) fail("the ledger read from its text is not the value tree's", std::string(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Remainders 0 to 11 have their own case and 12 falls to the default; a first byte of 14
    // leaves 1 and picks the ledger. Changing the divisor or the order changes which reader a
    // saved input reaches.
    switch (data[0] % 13) {
    case 0: roundTrip<PresetDocument>(text); break;
    case 1:
        roundTrip<WatchLedger>(text);
        ledgerAsValueTree(text);
        break;
    case 2: roundTrip<OutputResult>(text); break;
    case 3: roundTrip<ProcessedOutput>(text); break;
    case 4: roundTrip<Preset>(text); break;
    case 5: roundTrip<WatchRule>(text); break;
    case 6: roundTrip<ClipboardRule>(text); break;
    case 7: roundTrip<OutputSpec>(text); break;
    case 8: roundTrip<ProcessingOptions>(text); break;
    case 9: roundTrip<WatchScanState>(text); break;
    case 10: roundTrip<FileStamp>(text); break;
    case 11: roundTrip<ResizeSpec>(text); break;
    default: roundTrip<OutputNamingContext>(text); break;
    }
    return 0;
}
