#include <chrono>

#include "platform/window_state.hpp"

namespace snipwell::platform {

namespace {

// Long enough for the largest output to render and be written; a page that never answers (hung,
// or its process gone without a word) does not keep the window open past it.
constexpr std::chrono::seconds kPageAnswerLimit{20};

// The page's answer to "may the window close?": it resolves once every save the user has started
// is written or has failed. A page that has not set it up yet has nothing to finish.
constexpr const char* kAskThePage =
    "if (typeof globalThis.snipwellBeforeClose === 'function') await globalThis.snipwellBeforeClose();";

void destroyWindow(State& state) {
  if (state.closeLimit != 0) {
    g_source_remove(state.closeLimit);
    state.closeLimit = 0;
  }
  if (state.window != nullptr) gtk_widget_destroy(state.window);
}

}  // namespace

void closeWhenPageIsDone(State& state) {
  if (state.window == nullptr || state.webView == nullptr) {
    gtk_main_quit();
    return;
  }
  if (state.closeAsked) return;
  state.closeAsked = true;
  state.closeLimit = g_timeout_add_seconds(
      static_cast<guint>(kPageAnswerLimit.count()),
      [](gpointer data) -> gboolean {
        auto* s = static_cast<State*>(data);
        s->closeLimit = 0;
        destroyWindow(*s);
        return G_SOURCE_REMOVE;
      },
      &state);
  // The question travels to the page behind any key press already sent to it, so an Enter pressed
  // just before the close has started its save by the time the page answers.
  webkit_web_view_call_async_javascript_function(
      state.webView, kAskThePage, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value != nullptr) g_object_unref(value);
        // A page that failed to answer has nothing it could still finish.
        if (error != nullptr) g_error_free(error);
        destroyWindow(*static_cast<State*>(data));
      },
      &state);
}

void closeOnWindowKeys(State& state) {
  // Connected on the window, this runs before the window hands the key to the web view.
  g_signal_connect(state.window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) -> gboolean {
                     const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
                     const guint key = gdk_keyval_to_lower(event->keyval);
                     if (modifiers != GDK_CONTROL_MASK || (key != GDK_KEY_q && key != GDK_KEY_w)) return FALSE;
                     closeWhenPageIsDone(*static_cast<State*>(data));
                     return TRUE;
                   }),
                   &state);
}

}  // namespace snipwell::platform
