/*
 * Finds the user's folders through GLib, and tests a folder for writing by really making a file in
 * it.
 */
#include "platform/known_folders.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace snipwell::platform {

std::filesystem::path roamingAppDataFolder() { return g_get_user_config_dir(); }

std::filesystem::path cacheFolder() { return g_get_user_cache_dir(); }

bool canWriteIn(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  // g_mkstemp replaces the X's in place, so afterwards the string holds the name of the file to
  // remove.
  std::string probe = (folder / ".snipwell-probe-XXXXXX").string();
  const int fd = g_mkstemp(probe.data());
  if (fd < 0) return false;
  close(fd);
  std::filesystem::remove(probe, error);
  return true;
}

std::filesystem::path makePrivateTemporaryFolder() {
  gchar* made = g_dir_make_tmp("snipwell-XXXXXX", nullptr);
  if (made == nullptr) return {};
  // The path copies the characters, so GLib's string can be freed next.
  std::filesystem::path folder = made;
  g_free(made);
  return folder;
}

}  // namespace snipwell::platform
