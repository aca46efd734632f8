// Entry point of the seed generator: `mirelo_fuzz_seeds <folder>` fills <folder>/<harness>/.
#include "SeedWriter.h"

#include <cstdio>
#include <exception>

// Returns 2 for wrong usage and 1 when a family throws. The first exception ends the run, so later
// families are not written, while files already written stay on disk.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    try {
        const mirelo::seeds::SeedWriter out(argv[1]);
        mirelo::seeds::writeRasterSeeds(out);
        mirelo::seeds::writeContainerSeeds(out);
        mirelo::seeds::writePdfSeeds(out);
        mirelo::seeds::writeTextSeeds(out);
        mirelo::seeds::writeAutomationSeeds(out);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "seed generation failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
