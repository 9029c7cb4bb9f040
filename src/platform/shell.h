// The desktop window: GTK 3 + WebKitGTK 4.1 showing the served front end.
// A close request is passed to the page as the "app://flush-request" event;
// the page saves its work and then asks the shell to close through the
// "tavella" script-message handler. A second close request closes at once,
// so a page that cannot answer never keeps the window open.
#pragma once

#include <string>

#include "platform/dialogs.h"

namespace tav::platform {

// True when a display is available and GTK could be initialised.
bool shell_available(int* argc, char*** argv);

// Shows the window and runs the GTK main loop until the window closes.
void run_shell(const std::string& url);

// The window's file dialogs, one at a time (a second pick waits for the
// first). A save whose typed name lacks the kind's extensions gets the
// first one added, asking before that replaces a file. Picks made once the
// window has closed answer as cancelled.
FileDialogs& shell_dialogs();

}  // namespace tav::platform
