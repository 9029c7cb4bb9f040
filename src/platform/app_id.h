// The application identifier: the name of the data folder and the service
// attribute of every keychain item.
#pragma once

#include <string_view>

namespace tav::platform {

inline constexpr std::string_view kAppId = "app.tavella.Tavella";

}  // namespace tav::platform
