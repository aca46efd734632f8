// The windowed mode: the instance lock, then the application object with its windows.
#pragma once

namespace mirelo::shell {

int runWindowed(int argc, char** argv);

}  // namespace mirelo::shell
