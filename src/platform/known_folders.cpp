#include "platform/known_folders.hpp"

#include <glib.h>

namespace snipwell::platform {

std::filesystem::path roamingAppDataFolder() { return g_get_user_config_dir(); }

std::filesystem::path cacheFolder() { return g_get_user_cache_dir(); }

}  // namespace snipwell::platform
