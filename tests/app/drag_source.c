/* A stand-in for a file manager in whole-app tests: a small window titled "Drag source" that
 * offers one file:// URI as text/uri-list to whatever it is dragged onto, the way a file
 * manager hands over a dragged file or folder.
 *
 * usage: drag_source URI X Y
 *
 * The window opens with its top-left corner at X, Y. It prints "ready" once it is on screen and,
 * for every drag, "accepted" (or "refused") when the window under the pointer answers that it
 * would take the drop (or not), "given" when the target took the URI and "ended" when the drag is
 * over, so a test waits on what happened rather than for a while. */

#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static void say(const char* word) {
  printf("%s\n", word);
  fflush(stdout);
}

static void giveUri(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info, guint time,
                    gpointer uri) {
  (void)widget;
  (void)context;
  (void)info;
  (void)time;
  gchar* uris[] = {uri, NULL};
  gtk_selection_data_set_uris(data, uris);
  say("given");
}

static void actionChanged(GdkDragContext* context, GdkDragAction action, gpointer unused) {
  (void)context;
  (void)unused;
  say(action != 0 ? "accepted" : "refused");
}

static void dragBegun(GtkWidget* widget, GdkDragContext* context, gpointer unused) {
  (void)widget;
  (void)unused;
  g_signal_connect(context, "action-changed", G_CALLBACK(actionChanged), NULL);
}

static void dragEnded(GtkWidget* widget, GdkDragContext* context, gpointer unused) {
  (void)widget;
  (void)context;
  (void)unused;
  say("ended");
}

/* Without this GTK plays its "drag failed" animation for a moment before "drag-end". */
static gboolean dragFailed(GtkWidget* widget, GdkDragContext* context, GtkDragResult result, gpointer unused) {
  (void)widget;
  (void)context;
  (void)result;
  (void)unused;
  return TRUE;
}

static gboolean mapped(GtkWidget* widget, GdkEvent* event, gpointer unused) {
  (void)widget;
  (void)event;
  (void)unused;
  say("ready");
  return FALSE;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: drag_source URI X Y\n");
    return 2;
  }
  if (!gtk_init_check(NULL, NULL)) {
    fprintf(stderr, "drag_source: cannot open the display\n");
    return 1;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 120);
  gtk_window_move(GTK_WINDOW(window), atoi(argv[2]), atoi(argv[3]));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  /* A label has no window of its own to take the button press; the event box does. */
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("Drag me"));
  gtk_container_add(GTK_CONTAINER(window), box);

  static const GtkTargetEntry targets[] = {{"text/uri-list", 0, 0}};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, G_N_ELEMENTS(targets), GDK_ACTION_COPY | GDK_ACTION_MOVE);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(giveUri), argv[1]);
  g_signal_connect(box, "drag-begin", G_CALLBACK(dragBegun), NULL);
  g_signal_connect(box, "drag-end", G_CALLBACK(dragEnded), NULL);
  g_signal_connect(box, "drag-failed", G_CALLBACK(dragFailed), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(mapped), NULL);

  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
