// The windowed mode: the application object, the instance lock, the model and the main window.
#pragma once

namespace mirelo::shell {

int runWindowed(int argc, char** argv);

}  // namespace mirelo::shell
