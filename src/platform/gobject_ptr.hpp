/*
 * Ties a GObject reference to a unique_ptr, so that leaving the scope gives it back.
 */
#pragma once

#include <glib-object.h>

#include <memory>

namespace snipwell::platform {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};

// Owns one reference to a GObject.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over the caller's reference without adding one.
template <typename T>
GObjectPtr<T> adoptGObject(T* object) {
  return GObjectPtr<T>(object);
}

}  // namespace snipwell::platform
