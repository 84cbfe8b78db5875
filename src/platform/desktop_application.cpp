#include "platform/desktop_application.hpp"

#include <glib-unix.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>

#include "app/identity.hpp"
#include "app/origin.hpp"
#include "platform/automation.hpp"
#include "platform/known_folders.hpp"
#include "platform/window_state.hpp"

namespace snipwell::platform {

namespace {

// How often the web process measures its own memory (the engine's default is 30 s). Ten minutes:
// a batch stays far below the share of the memory limit where that measure frees anything, and
// the system's own low-memory signal still reaches the engine at once.
constexpr double kMemoryPollSeconds = 600;

// The desktop knows the window by the application id: it is the program name (the Wayland app id
// and the X11 WM_CLASS instance) and the class (the WM_CLASS the .desktop file's StartupWMClass
// names), so the shell matches the window to its menu entry. The name is set before GTK starts,
// the class after, since starting GTK sets a class of its own.
void takeApplicationName(const AppIdentity& identity) {
  g_set_prgname(identity.identifier.c_str());
  g_set_application_name(identity.productName.c_str());
}

// The installed icon from the icon theme; run from a build folder, the embedded favicon.
void setWindowIcon(GtkWindow* window, const std::string& iconName, const ResourceTable& resources) {
  if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), iconName.c_str())) {
    gtk_window_set_icon_name(window, iconName.c_str());
    return;
  }
  const ResourceEntry* icon = resources.find("/favicon.png");
  if (icon == nullptr) return;
  std::vector<std::uint8_t> png = brotliDecompress(icon->compressed, icon->originalSize);
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
    gtk_window_set_icon(window, gdk_pixbuf_loader_get_pixbuf(loader));
  }
  g_object_unref(loader);
}

// The engine's page zoom stays at 100 %: the layout is made for it.
// The face models run in a worker of the page, so a model call never holds up a key or a frame;
// MediaPipe draws each picture through WebGL, which WebKit gives a worker only when asked.
void allowWebGLInWorkers(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "AllowWebGLInWorkers") == 0) {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
  webkit_feature_list_unref(features);
}

void keepZoomFixed(WebKitWebView* webView) {
  g_signal_connect(webView, "notify::zoom-level", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer) {
                     if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
                   }),
                   nullptr);
}

// The context menu offers only editing: navigation items would leave or reload the page.
gboolean trimContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* item = items; item != nullptr; item = item->next) {
    auto* menuItem = static_cast<WebKitContextMenuItem*>(item->data);
    switch (webkit_context_menu_item_get_stock_action(menuItem)) {
      case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
        webkit_context_menu_remove(menu, menuItem);
        break;
      default:
        break;
    }
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

WebKitWebContext* createWebContext(State& state) {
  // Nothing of the page is kept between runs: its storage and caches live in memory only.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  // The engine measures its memory by reading /proc/self/smaps on the page's main thread, which
  // holds the page up for 50-80 ms each time once a batch is being prepared.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(pressure, kMemoryPollSeconds);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                  "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), handleSchemeRequest, &state,
                                         nullptr);
  return context;
}

// A stop asked for by the system (log-out, kill) closes the window like the user would, so the
// settings are still written and the process ends normally. Installed first thing, since the
// handlers only run inside the message loop, where the window exists.
void closeOnStopSignals(State& state) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal,
        [](gpointer data) -> gboolean {
          closeWhenPageIsDone(*static_cast<State*>(data));
          return G_SOURCE_CONTINUE;
        },
        &state);
  }
}

// When the web engine's page process dies (out of memory on a huge photo, a crash), the window
// would stay blank with no way on; starting the page afresh brings the tool back.
void reloadWhenThePageProcessDies(WebKitWebView* webView) {
  g_signal_connect(webView, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
                     if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) webkit_web_view_reload(view);
                   }),
                   nullptr);
}

// Until the page has drawn, GTK paints the window in the theme's light grey and WebKit the view
// in white; both take the page's own colour instead, so the window is dark from its first frame.
void paintBackground(GtkWidget* window, WebKitWebView* webView, const std::string& color) {
  GdkRGBA rgba{};
  if (!gdk_rgba_parse(&rgba, color.c_str())) return;
  webkit_web_view_set_background_color(webView, &rgba);
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule = "window { background-color: " + color + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

// The request filter is compiled into the user's cache folder. When that cannot be written (a
// read-only home, a full disk) the app still starts: the filter goes to a private temporary folder
// removed at exit, and the graphics driver, which would warn about the same folder, keeps no
// shader cache.
void chooseCacheFolders(State& state) {
  state.filterFolder = cacheFolder() / identity::kIdentifier / "content-filters";
  if (canWriteIn(state.filterFolder)) return;
  state.privateCache = makePrivateTemporaryFolder();
  if (state.privateCache.empty()) return;
  state.filterFolder = state.privateCache / "content-filters";
  g_setenv("MESA_SHADER_CACHE_DISABLE", "true", TRUE);
}

// How long the exit steps wait for host work under way, such as a photo being written.
constexpr std::chrono::seconds kExitWaitLimit{10};

void loadPage(State& state) {
  const std::string uri = std::string(kAppOrigin) + state.description->window.page;
  webkit_web_view_load_uri(state.webView, uri.c_str());
}

}  // namespace

DesktopApplication::DesktopApplication() : state_(std::make_unique<State>()) { closeOnStopSignals(*state_); }
DesktopApplication::~DesktopApplication() = default;

void DesktopApplication::registerChoosers() { state_->choosersRegistered = true; }

void DesktopApplication::rememberWindowIn(KeyValueStores& stores, std::string fileName) {
  state_->windowMemory.stores = &stores;
  state_->windowMemory.fileName = std::move(fileName);
}

void DesktopApplication::registerService(HostService service) { state_->services.push_back(std::move(service)); }

void DesktopApplication::run(const AppDescription& description) {
  State& state = *state_;
  state.description = &description;
  takeApplicationName(description.identity);
  if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open the display");
  gdk_set_program_class(description.identity.identifier.c_str());
  // After the display check: a start that cannot go on leaves no folder behind.
  chooseCacheFolders(state);

  const WindowDescription& window = description.window;
  state.context = createWebContext(state);
  const bool automated = enableAutomation(state);

  WebKitUserContentManager* contentManager = webkit_user_content_manager_new();
  state.webView =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state.context, "user-content-manager",
                                   contentManager, "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
  if (state.webView == nullptr) throw std::runtime_error("cannot create the web view");
  WebKitSettings* settings = webkit_web_view_get_settings(state.webView);
  webkit_settings_set_enable_webgl(settings, TRUE);
  allowWebGLInWorkers(settings);
  // The page is a few controls and one 2D canvas: painting it on the CPU keeps each frame within
  // the display's refresh, where the compositor's extra pass over the window costs a frame or more
  // on software GL (virtual machines, remote desktops) and memory everywhere. WebGL still works.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, automated ? TRUE : FALSE);
  if (!window.zoomKeys) keepZoomFixed(state.webView);
  g_signal_connect(state.webView, "context-menu", G_CALLBACK(trimContextMenu), nullptr);
  reloadWhenThePageProcessDies(state.webView);
  takeFileDrops(state.webView);

  state.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(state.window), window.title.c_str());
  gtk_window_set_resizable(GTK_WINDOW(state.window), window.resizable ? TRUE : FALSE);
  gtk_widget_set_size_request(GTK_WIDGET(state.webView), window.minWidth, window.minHeight);
  gtk_widget_set_name(state.window, window.label.c_str());
  setWindowIcon(GTK_WINDOW(state.window), description.identity.identifier, *description.resources);
  paintBackground(state.window, state.webView, window.backgroundColor);
  gtk_container_add(GTK_CONTAINER(state.window), GTK_WIDGET(state.webView));
  g_signal_connect(state.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
  // The close button, and a close asked for by the web view (window.close() or a driver), wait
  // for the page to finish a save it has started.
  g_signal_connect(state.window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     closeWhenPageIsDone(*static_cast<State*>(data));
                     return TRUE;
                   }),
                   &state);
  g_signal_connect(state.webView, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                     closeWhenPageIsDone(*static_cast<State*>(data));
                   }),
                   &state);
  g_signal_connect(state.window, "destroy",
                   G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<State*>(data)->window = nullptr; }), &state);

  closeOnWindowKeys(state);
  placeWindowFromMemory(state);

  guardRequests(state, contentManager, loadPage);
  g_object_unref(contentManager);
  gtk_widget_show_all(state.window);
  gtk_window_present(GTK_WINDOW(state.window));

  gtk_main();

  // A save that has started finishes before the stores are written and the process ends.
  state.jobs.waitUntilIdle(kExitWaitLimit);
  storeWindowPlacement(state);
  for (const HostService& service : state.services) {
    if (service.onExit) service.onExit();
  }
  if (state.window != nullptr) gtk_widget_destroy(state.window);
  if (!state.privateCache.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(state.privateCache, ignored);
  }
  if (!state.failure.empty()) throw std::runtime_error(state.failure);
}

}  // namespace snipwell::platform
