// The main window opens where and as large as it was when it last closed, fitted into the work
// area, and its placement is stored at exit when it changed.

#include <algorithm>
#include <vector>

#include "platform/window_state.hpp"

namespace snipwell::platform {

namespace {

constexpr const char* kPlacementKey = "window";

// The work areas of the monitors (the screen without panels and docks), the primary one first.
std::vector<ScreenRect> workAreas(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  std::vector<ScreenRect> areas;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    const ScreenRect rect{area.x, area.y, area.width, area.height};
    if (monitor == primary) {
      areas.insert(areas.begin(), rect);
    } else {
      areas.push_back(rect);
    }
  }
  return areas;
}

ScreenRect currentRect(GtkWindow* window) {
  ScreenRect rect;
  gtk_window_get_position(window, &rect.x, &rect.y);
  gtk_window_get_size(window, &rect.width, &rect.height);
  return rect;
}

// What the window manager put around the window, once it is on screen; nothing without one.
FrameMargins frameMargins(GtkWidget* window) {
  GdkWindow* gdkWindow = gtk_widget_get_window(window);
  if (gdkWindow == nullptr) return {};
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdkWindow, &frame);
  int x = 0;
  int y = 0;
  gdk_window_get_origin(gdkWindow, &x, &y);
  const int width = gdk_window_get_width(gdkWindow);
  const int height = gdk_window_get_height(gdkWindow);
  return {std::max(0, x - frame.x), std::max(0, frame.x + frame.width - x - width), std::max(0, y - frame.y),
          std::max(0, frame.y + frame.height - y - height)};
}

void applyRect(GtkWindow* window, const ScreenRect& rect) {
  gtk_window_resize(window, rect.width, rect.height);
  gtk_window_move(window, rect.x, rect.y);
}

// Once mapped, the frame's real size is known: a window whose frame still reaches out of the work
// area (a title bar below the bottom of a small screen) is fitted again, this time with it.
gboolean fitOnceMapped(GtkWidget* widget, GdkEvent*, gpointer data) {
  State& state = *static_cast<State*>(data);
  WindowMemory& memory = state.windowMemory;
  if (memory.mapped) return FALSE;
  memory.mapped = true;
  memory.known = true;
  if (!memory.now.maximized) {
    const WindowDescription& description = state.description->window;
    const ScreenRect now = currentRect(GTK_WINDOW(widget));
    const ScreenRect fitted =
        fitIntoWorkArea(now, frameMargins(widget), workAreas(widget), description.minWidth, description.minHeight);
    if (fitted != now) applyRect(GTK_WINDOW(widget), fitted);
    memory.now.rect = fitted;
  }
  // With nothing stored, the window as it first opened is what a change is measured against.
  if (!memory.read) memory.read = memory.now;
  return FALSE;
}

// The rectangle a maximized window goes back to is the last one seen before it was maximized.
gboolean followConfigure(GtkWidget* widget, GdkEvent*, gpointer data) {
  WindowMemory& memory = static_cast<State*>(data)->windowMemory;
  GdkWindow* gdkWindow = gtk_widget_get_window(widget);
  const auto flags = gdkWindow != nullptr ? gdk_window_get_state(gdkWindow) : GdkWindowState{};
  if (memory.mapped && (flags & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) == 0) {
    memory.now.rect = currentRect(GTK_WINDOW(widget));
  }
  return FALSE;
}

gboolean followState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  WindowMemory& memory = static_cast<State*>(data)->windowMemory;
  if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) != 0) {
    memory.now.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  }
  return FALSE;
}

}  // namespace

void placeWindowFromMemory(State& state) {
  GtkWindow* window = GTK_WINDOW(state.window);
  const WindowDescription& description = state.description->window;
  WindowMemory& memory = state.windowMemory;
  const std::vector<ScreenRect> areas = workAreas(state.window);
  if (memory.stores != nullptr) {
    memory.store = memory.stores->open(memory.fileName, false);
    memory.read = placementFromJson(memory.stores->get(memory.store, kPlacementKey).first);
  }
  if (memory.read) {
    const ScreenRect fitted =
        fitIntoWorkArea(memory.read->rect, {}, areas, description.minWidth, description.minHeight);
    gtk_window_set_default_size(window, fitted.width, fitted.height);
    gtk_window_move(window, fitted.x, fitted.y);
    if (memory.read->maximized) gtk_window_maximize(window);
    memory.now = {fitted, memory.read->maximized};
  } else {
    // The window manager chooses where a first window goes; its size must fit the screen.
    ScreenRect size{0, 0, description.width, description.height};
    if (!areas.empty())
      size = fitSizeIntoWorkArea(size, {}, areas.front(), description.minWidth, description.minHeight);
    gtk_window_set_default_size(window, size.width, size.height);
  }
  g_signal_connect(state.window, "map-event", G_CALLBACK(fitOnceMapped), &state);
  g_signal_connect(state.window, "configure-event", G_CALLBACK(followConfigure), &state);
  g_signal_connect(state.window, "window-state-event", G_CALLBACK(followState), &state);
}

void storeWindowPlacement(State& state) {
  WindowMemory& memory = state.windowMemory;
  if (memory.stores == nullptr || !memory.known || memory.now == memory.read) return;
  try {
    memory.stores->set(memory.store, kPlacementKey, placementToJson(memory.now));
  } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): at exit there is no one to tell
  }
}

}  // namespace snipwell::platform
