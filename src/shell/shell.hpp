#pragma once

namespace keldravine::shell {

// The application's entry: starts the logger, builds the packaged configuration, takes the data
// folder, opens the window, runs the set-up hook and serves the page until the window is closed
// or a SIGTERM, SIGINT or SIGHUP has closed it (status 0). Start-up failures end the process with
// status 101; a folder that another process holds with status 1, or with 0 once the running
// window of this desktop session has been brought to the front.
int run(int argc, char** argv);

}  // namespace keldravine::shell
