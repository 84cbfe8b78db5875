#pragma once

#include <filesystem>

namespace snipwell::platform {

// The user's roaming application-data folder: on this platform the XDG configuration folder.
std::filesystem::path roamingAppDataFolder();

// Where the web engine may keep compiled data of its own.
std::filesystem::path cacheFolder();

// True when files can be made in the folder, which is created first when missing.
bool canWriteIn(const std::filesystem::path& folder);

// A new folder only this user can read, in the system's temporary folder; empty when none can be made.
std::filesystem::path makePrivateTemporaryFolder();

}  // namespace snipwell::platform
