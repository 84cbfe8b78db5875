/* Asks the top-level window with the given title to close, the way a window manager's close
 * button does (WM_DELETE_WINDOW), so that whole-app tests can end the app as a user would. */

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>

/* Only a window on screen counts: GTK's hidden client-leader window carries the
   application's name as its title too. */
static Window findByTitle(Display* display, Window window, const char* title) {
  char* name = NULL;
  XWindowAttributes attributes;
  if (XFetchName(display, window, &name) && name != NULL) {
    int same = strcmp(name, title) == 0;
    XFree(name);
    if (same && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) return window;
  }
  Window root, parent, *children = NULL;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i) found = findByTitle(display, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: request_close TITLE\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "request_close: cannot open the display\n");
    return 1;
  }
  Window window = findByTitle(display, DefaultRootWindow(display), argv[1]);
  if (!window) {
    fprintf(stderr, "request_close: no window titled %s\n", argv[1]);
    XCloseDisplay(display);
    return 1;
  }
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return 0;
}
