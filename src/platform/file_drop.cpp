#include <memory>
#include <string>

#include "platform/gobject_ptr.hpp"
#include "platform/window_state.hpp"

namespace snipwell::platform {

namespace {

// WebKitGTK (2.50 here) withholds from the page what files dragged in from another application
// are: the page's drop event carries a text/uri-list that reads empty, so a folder dropped from a
// file manager could not start a batch. The window takes such drags before the engine does and
// hands their URIs to the page, which applies its own rule to them. It can go if the engine ever
// gives the page a way to learn the folder a user dropped.
namespace file_drop_quirk {

constexpr const char* kUriListTarget = "text/uri-list";

struct StrvFree {
  void operator()(gchar** strv) const { g_strfreev(strv); }
};
using UriList = std::unique_ptr<gchar*[], StrvFree>;

// The page's receiver of dropped URIs; a page that has not set it up yet ignores the drop. The
// engine passes numbers and strings to the page, not lists, so the URIs go as a text/uri-list.
constexpr const char* kGiveThePage =
    "if (typeof globalThis.snipwellDroppedUris === 'function') globalThis.snipwellDroppedUris(uriList, itemCount);";

// A drag out of another application that offers URIs. Drags out of the page itself (a selection,
// an image) stay the engine's.
bool isFileDrag(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  const GdkAtom uriList = gdk_atom_intern_static_string(kUriListTarget);
  for (GList* target = gdk_drag_context_list_targets(context); target != nullptr; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uriList) return true;
  }
  return false;
}

void giveThePage(WebKitWebView* webView, const UriList& uris) {
  std::string uriList;
  guint count = 0;
  for (gchar** uri = uris.get(); uri != nullptr && *uri != nullptr; ++uri, ++count) {
    // One that is not text is counted, not passed: the page then refuses the drop.
    if (g_utf8_validate(*uri, -1, nullptr)) uriList.append(*uri).append("\r\n");
  }
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "uriList", g_variant_new_string(uriList.c_str()));
  g_variant_builder_add(&arguments, "{sv}", "itemCount", g_variant_new_uint32(count));
  webkit_web_view_call_async_javascript_function(
      webView, kGiveThePage, -1, g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        const GObjectPtr<JSCValue> value{
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error)};
        // A page gone or reloading meanwhile has no batch the drop could start.
        if (error != nullptr) g_error_free(error);
      },
      nullptr);
}

// Each handler runs before the engine's own and, for a file drag, ends the signal there, so the
// engine never sees the drag: the page gets no drop event for it (and the drop is not handled
// twice), and the engine cannot open the dropped file in place of the page.
gboolean onMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!isFileDrag(context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void onLeave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  if (isFileDrag(context)) g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean onDrop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!isFileDrag(context)) return FALSE;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriListTarget), time);
  return TRUE;
}

// The engine never asked for a file drag's data, so what arrives for one answers the request above.
void onDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                    guint time, gpointer) {
  if (!isFileDrag(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  const UriList uris{gtk_selection_data_get_uris(selection)};
  gtk_drag_finish(context, uris != nullptr, FALSE, time);
  // A drop whose URIs could not be read is still given, as none, so the page says it refused it.
  giveThePage(WEBKIT_WEB_VIEW(widget), uris);
}

}  // namespace file_drop_quirk

}  // namespace

void takeFileDrops(WebKitWebView* webView) {
  using namespace file_drop_quirk;
  g_signal_connect(webView, "drag-motion", G_CALLBACK(onMotion), nullptr);
  g_signal_connect(webView, "drag-leave", G_CALLBACK(onLeave), nullptr);
  g_signal_connect(webView, "drag-drop", G_CALLBACK(onDrop), nullptr);
  g_signal_connect(webView, "drag-data-received", G_CALLBACK(onDataReceived), nullptr);
}

}  // namespace snipwell::platform
