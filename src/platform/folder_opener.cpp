/*
 * Turns the page's request to show a folder into a checked path and then a launch of the desktop's
 * file manager. The check yields either the path or a finished refusal, and that outcome decides
 * which reply the request gets. Unusable arguments give 400, a path that is no directory gives 422
 * with an errno name, and a failed launch gives 500. The folder a chooser starts in is picked
 * separately and falls back to the home folder instead of refusing.
 */
#include "platform/folder_opener.hpp"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/gobject_ptr.hpp"
#include "platform/window_state.hpp"
#include "services/bridge_text.hpp"

namespace snipwell::platform {

std::variant<std::filesystem::path, HostReply> folderToOpen(const HostCall& call) {
  // With exceptions turned off, malformed JSON becomes a discarded value, which is_object()
  // rejects, so it ends in the same 400 as a missing path.
  const nlohmann::json args = nlohmann::json::parse(call.body.begin(), call.body.end(), nullptr, false);
  if (!args.is_object() || !args.contains("path") || !args["path"].is_string()) {
    return HostReply::error(400, "openFolder: missing argument path");
  }
  const std::string text = args["path"].get<std::string>();
  // A NUL would end the path early, so another folder than the one named would be opened.
  if (text.empty() || text.find('\0') != std::string::npos) return HostReply::error(400, "openFolder: not a path");
  const std::filesystem::path folder = fromBridgeText(text);
  std::error_code error;
  const auto status = std::filesystem::status(folder, error);
  if (status.type() == std::filesystem::file_type::directory) return folder;
  HostReply refusal = HostReply::error(422, "not a folder: " + text);
  // A regular file exists and gives ENOTDIR; a path with nothing there gives ENOENT.
  refusal.errorCode = errorCodeName(std::filesystem::exists(status) ? ENOTDIR : ENOENT);
  return refusal;
}

std::filesystem::path startingFolder(const std::string& asked) {
  std::error_code error;
  if (!asked.empty() && asked.find('\0') == std::string::npos && std::filesystem::is_directory(asked, error)) {
    return asked;
  }
  return g_get_home_dir();
}

void answerWithOpenedFolder(State& state, WebKitURISchemeRequest* request, const HostCall& call) {
  auto checked = folderToOpen(call);
  if (auto* refusal = std::get_if<HostReply>(&checked)) {
    finishRequest(request, std::move(*refusal));
    return;
  }
  const auto& folder = std::get<std::filesystem::path>(checked);
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
  // The desktop's own launcher picks the file manager; nothing here runs a command.
  if (uri != nullptr && gtk_show_uri_on_window(GTK_WINDOW(state.window), uri, GDK_CURRENT_TIME, &error)) {
    g_free(uri);
    finishRequest(request, HostReply::json(nullptr));
    return;
  }
  // g_free takes null, so a failed conversion and a failed launch share this path.
  g_free(uri);
  HostReply failure = HostReply::error(500, error != nullptr ? error->message : "the folder could not be opened");
  if (error != nullptr) g_error_free(error);
  finishRequest(request, std::move(failure));
}

}  // namespace snipwell::platform
