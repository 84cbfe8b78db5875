/*
 * Lets the user pick a folder in a native GTK dialog and sends its path back as the answer to a
 * pending request. The call returns as soon as the dialog is shown; the request stays open until
 * the response handler finishes it and clears the flag that admits the next dialog.
 */
#include "platform/gobject_ptr.hpp"
#include "platform/window_state.hpp"
#include "services/bridge_text.hpp"

namespace snipwell::platform {

namespace {
// Handed to the signal as a bare pointer, so the response handler has to take it back and free it.
struct FolderQuestion {
  GObjectPtr<WebKitURISchemeRequest> request;
  State* state;
};
}  // namespace

void answerWithFolderDialog(State& state, WebKitURISchemeRequest* request, const std::string& title) {
  if (state.folderDialogOpen) {
    finishRequest(request, HostReply::error(409, "a folder dialog is already open"));
    return;
  }
  state.folderDialogOpen = true;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.c_str(), GTK_WINDOW(state.window), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  auto* question = new FolderQuestion{adoptGObject(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), &state};
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     std::unique_ptr<FolderQuestion> answered(static_cast<FolderQuestion*>(data));
                     answered->state->folderDialogOpen = false;
                     nlohmann::json path = nullptr;
                     // Any other response leaves the path null, so the page gets its answer even
                     // when the user cancels.
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                         path = toBridgeText(chosen);
                         g_free(chosen);
                       }
                     }
                     finishRequest(answered->request.get(), HostReply::json(path));
                     // A native dialog belongs to its creator, so it is released here, after its
                     // last use.
                     g_object_unref(dialog);
                   }),
                   question);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace snipwell::platform
