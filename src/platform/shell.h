// The desktop window: GTK 3 + WebKitGTK 4.1 showing the served front end.
// A close request is passed to the page as the "app://flush-request" event;
// the page saves its work and then asks the shell to close through the
// "tavella" script-message handler. A second close request closes at once,
// so a page that cannot answer never keeps the window open.
#pragma once

#include <string>

namespace tav::platform {

// True when a display is available and GTK could be initialised.
bool shell_available(int* argc, char*** argv);

// Shows the window and runs the GTK main loop until the window closes.
void run_shell(const std::string& url);

}  // namespace tav::platform
