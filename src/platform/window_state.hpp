#pragma once

// Shared by the platform's own files only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app_description.hpp"
#include "app/in_flight_jobs.hpp"
#include "app/window_placement.hpp"
#include "platform/desktop_application.hpp"
#include "services/host_services.hpp"
#include "services/key_value_store.hpp"

namespace snipwell::platform {

// Where the window's placement is kept between runs, and what is known of it during this one.
struct WindowMemory {
  KeyValueStores* stores = nullptr;  // none: the window opens at its default size every time
  std::string fileName;
  KeyValueStores::Handle store = 0;
  std::optional<WindowPlacement> read;  // as stored at start, or as first shown when none was
  WindowPlacement now;                  // as the window is now; its rectangle is the unmaximized one
  bool mapped = false;
  bool known = false;  // `now` holds the window's own figures
};

struct DesktopApplication::State {
  bool choosersRegistered = false;
  bool chooserOpen = false;            // one file or folder chooser at a time; a second call is refused
  InFlightJobs jobs;                   // host work running on worker threads
  std::filesystem::path filterFolder;  // where the request filter is compiled
  std::filesystem::path privateCache;  // made when the user's cache folder cannot be written; removed at exit
  std::vector<HostService> services;   // in registration order
  const AppDescription* description = nullptr;

  GtkWidget* window = nullptr;
  WebKitWebView* webView = nullptr;
  WebKitWebContext* context = nullptr;
  std::string failure;  // set when the start cannot go on; the message loop then quits
  bool closeAsked = false;  // the window is waiting for the page to finish its saves before it closes
  guint closeLimit = 0;     // the timer that closes it anyway, should the page not answer
  WindowMemory windowMemory;

  const HostService* serviceFor(std::string_view operation) const {
    for (const HostService& service : services) {
      for (const std::string& known : service.operations) {
        if (known == operation) return &service;
      }
    }
    return nullptr;
  }
};

using State = DesktopApplication::State;

// Answers one request of the web view. The reply's body is moved into the response, never copied.
void finishRequest(WebKitURISchemeRequest* request, HostReply reply);

// Closes the window once the page has finished every save the user started, or after a limit.
// Every close goes this way: the window's close button, a stop signal, the page's own request.
void closeWhenPageIsDone(State& state);

// Sizes and places the window before it is shown: as stored, else at its default size, always
// fitted into the work area. Follows its moves from then on.
void placeWindowFromMemory(State& state);
// Puts the window's placement into its store when it is not what it was at start; the store is
// written with the others at exit.
void storeWindowPlacement(State& state);

// Closes the window on Ctrl+Q and Ctrl+W, before the page sees the key.
void closeOnWindowKeys(State& state);

// Takes files and folders dragged in from other applications before the engine does, and hands
// their URIs to the page's receiver; the engine would show the page none of them.
void takeFileDrops(WebKitWebView* webView);

// Opens the folder the call names in the desktop's file manager; refuses a path that is not one.
void answerWithOpenedFolder(State& state, WebKitURISchemeRequest* request, const HostCall& call);

// Serves the embedded resources and the bridge under the app's scheme.
void handleSchemeRequest(WebKitURISchemeRequest* request, gpointer state);

// Ask the user for a folder, or for one file of the question's kinds, and answer the request with
// its path, or null when cancelled.
void answerWithFolderDialog(State& state, WebKitURISchemeRequest* request, const ChooserQuestion& question);
void answerWithFileDialog(State& state, WebKitURISchemeRequest* request, const ChooserQuestion& question);

// Keeps the web view on the app's own origin: other navigations are refused and every other
// request is blocked by a content filter. Calls `ready` once the filter is in place.
void guardRequests(State& state, WebKitUserContentManager* contentManager, void (*ready)(State&));

}  // namespace snipwell::platform
