// The release function for every buffer of the JPEG XL family.
#include "mirl_jxl.h"

#include <cstdlib>

extern "C" void mirl_jxl_free(void* buffer) { std::free(buffer); }
