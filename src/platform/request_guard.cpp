/*
 * Holds the web view to the app's origin in two layers: a signal handler that refuses navigations
 * and new windows, and a compiled content filter that blocks other loads. The handler is connected
 * at once, while the filter is saved asynchronously and added in the completion callback. `ready`
 * is called only there, after the filter is added. On failure it is not called: the reason goes
 * into the state and the message loop is told to quit. The state and content manager are kept as
 * plain pointers, so both must outlive the save.
 */
#include <string>

#include "app/identity.hpp"
#include "app/origin.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/known_folders.hpp"
#include "platform/window_state.hpp"

namespace snipwell::platform {

namespace {

// Blocks every load but those of the app's own origin and the page's in-memory objects.
std::string contentRules() {
  // Order matters: ignore-previous-rules lifts only rules that stand before it, so the rule that
  // blocks everything comes first. A blob: address matches the first and third rules and loads; an
  // image from another site matches just the first and stays blocked.
  return std::string(R"([{"trigger":{"url-filter":".*"},"action":{"type":"block"}},)"
                     R"({"trigger":{"url-filter":"^)") +
         std::string(kAppScheme) +
         R"(://app/"},"action":{"type":"ignore-previous-rules"}},)"
         R"({"trigger":{"url-filter":"^blob:"},"action":{"type":"ignore-previous-rules"}},)"
         R"({"trigger":{"url-filter":"^data:"},"action":{"type":"ignore-previous-rules"}}])";
}

gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // Other decision types, such as a response, are not navigation decisions, so the cast below
  // would not fit them. FALSE leaves them to WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // No second window is ever opened, and the one window never leaves the app's page.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || uri == nullptr || !isAppOriginUri(uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

struct FilterInstall {
  State* state;
  WebKitUserContentManager* contentManager;
  void (*ready)(State&);
};

}  // namespace

void guardRequests(State& state, WebKitUserContentManager* contentManager, void (*ready)(State&)) {
  g_signal_connect(state.webView, "decide-policy", G_CALLBACK(decidePolicy), nullptr);

  const std::string folder = state.filterFolder.string();
  WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
  const std::string rules = contentRules();
  GBytes* source = g_bytes_new(rules.data(), rules.size());
  webkit_user_content_filter_store_save(
      store, "app-origin-only", source, nullptr,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        // Owns the struct allocated for the call, so both branches free it.
        std::unique_ptr<FilterInstall> install(static_cast<FilterInstall*>(data));
        GError* error = nullptr;
        WebKitUserContentFilter* filter =
            webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(object), result, &error);
        if (filter == nullptr) {
          install->state->failure = std::string("cannot install the request filter: ") + error->message;
          g_error_free(error);
          // The message loop may not run yet: quit it once it does.
          g_idle_add(
              [](gpointer) -> gboolean {
                gtk_main_quit();
                return G_SOURCE_REMOVE;
              },
              nullptr);
        } else {
          webkit_user_content_manager_add_filter(install->contentManager, filter);
          webkit_user_content_filter_unref(filter);
          install->ready(*install->state);
        }
        // Drops the reference from creating the store, which guardRequests leaves in place because
        // it returns before the save is done.
        g_object_unref(object);
      },
      new FilterInstall{&state, contentManager, ready});
  g_bytes_unref(source);
}

}  // namespace snipwell::platform
