// The process entry of `mirelo`.
#include "MireloEntryPoint.h"

int main(int argc, char** argv) { return mirelo::shell::MireloEntryPoint::main(argc, argv); }
