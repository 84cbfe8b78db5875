#pragma once

#include <filesystem>

namespace snipwell::platform {

// The user's roaming application-data folder: on this platform the XDG configuration folder.
std::filesystem::path roamingAppDataFolder();

// Where the web engine may keep compiled data of its own.
std::filesystem::path cacheFolder();

}  // namespace snipwell::platform
