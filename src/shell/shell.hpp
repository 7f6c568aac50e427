#pragma once

namespace keldravine::shell {

// The application's entry: starts the logger, builds the packaged configuration, opens the
// window, runs the set-up hook and serves the page until the window is closed (status 0).
// Start-up failures end the process with status 101.
int run(int argc, char** argv);

}  // namespace keldravine::shell
