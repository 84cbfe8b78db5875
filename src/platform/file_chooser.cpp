/*
 * Answers a page's request for a file or folder path with GTK's native chooser, without holding up
 * the message loop. Both entry points share one routine that shows the dialog and returns; the
 * response handler finishes the request later, with the chosen path or JSON null. One flag in the
 * state covers both kinds of dialog, so a file dialog also keeps a folder dialog from opening.
 */
#include "platform/folder_opener.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/window_state.hpp"
#include "services/bridge_text.hpp"

namespace snipwell::platform {

namespace {
// Carries what the response handler needs once the function that opened the dialog has returned;
// the handler deletes it.
struct OpenChooser {
  GObjectPtr<WebKitURISchemeRequest> request;
  State* state;
};

void answerWithChooser(State& state, WebKitURISchemeRequest* request, const ChooserQuestion& question,
                       GtkFileChooserAction action) {
  // A modal dialog stops the user's input to the window but not the page's scripts, so a second
  // request can still arrive.
  if (state.chooserOpen) {
    finishRequest(request, HostReply::error(409, "a file or folder dialog is already open"));
    return;
  }
  state.chooserOpen = true;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(question.title.c_str(), GTK_WINDOW(state.window), action,
                                                              action == GTK_FILE_CHOOSER_ACTION_OPEN ? "_Open" : "_Select",
                                                              "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  // Without a folder GTK opens on "Recent", where a typed location is not accepted.
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), startingFolder(question.folder).c_str());
  if (!question.patterns.empty()) {
    // The chooser takes ownership of the filter (it is floating until added).
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, question.filterName.c_str());
    for (const std::string& pattern : question.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  }
  // The extra reference keeps the request alive until the user answers. The question is not kept:
  // its strings are used up before this function returns.
  auto* open = new OpenChooser{adoptGObject(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), &state};
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     std::unique_ptr<OpenChooser> answered(static_cast<OpenChooser*>(data));
                     answered->state->chooserOpen = false;
                     // Stays null on cancel, and also when an accepted choice has no local file
                     // name.
                     nlohmann::json path = nullptr;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                         path = toBridgeText(chosen);
                         g_free(chosen);
                       }
                     }
                     finishRequest(answered->request.get(), HostReply::json(path));
                     // Gives up the reference that gtk_file_chooser_native_new returned; without
                     // this each dialog would leak.
                     g_object_unref(dialog);
                   }),
                   open);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}
}  // namespace

void answerWithFolderDialog(State& state, WebKitURISchemeRequest* request, const ChooserQuestion& question) {
  // Passes no patterns on, so the filter step is skipped.
  answerWithChooser(state, request, {question.title, {}, {}, question.folder}, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
}

void answerWithFileDialog(State& state, WebKitURISchemeRequest* request, const ChooserQuestion& question) {
  answerWithChooser(state, request, question, GTK_FILE_CHOOSER_ACTION_OPEN);
}

}  // namespace snipwell::platform
