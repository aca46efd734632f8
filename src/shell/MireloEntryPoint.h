// The process entry: chooses the mode from the arguments and hands the process to it.
#pragma once

namespace mirelo::shell {

struct MireloEntryPoint {
    // Decides the mode before any application object, preferences store or thread exists; returns the
    // process exit status.
    static int main(int argc, char** argv);
};

}  // namespace mirelo::shell
