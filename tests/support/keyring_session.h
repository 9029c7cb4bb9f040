// A private Secret Service for tests: gnome-keyring-daemon inside a new
// dbus-run-session, with HOME and the XDG folders in a temporary directory
// and its login keyring made and unlocked from the daemon's stdin. While the
// session lives, this process's DBUS_SESSION_BUS_ADDRESS points at it (so
// libsecret here and children started from here reach it). Ending the
// session ends the bus and the daemon.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/process.h"

namespace tav::testing {

class KeyringSession {
 public:
  // `dir`: an empty folder that outlives the session. Throws when the
  // session does not come up within 10 s.
  explicit KeyringSession(const std::filesystem::path& dir);
  ~KeyringSession();

 private:
  std::optional<platform::Child> session_;
};

}  // namespace tav::testing
