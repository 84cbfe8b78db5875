#include "platform/source_stream.hpp"

#include <algorithm>
#include <exception>
#include <span>

namespace snipwell::platform {

namespace {

struct SnipwellSourceStream {
  GInputStream parent;
  std::shared_ptr<BodySource>* source;
};

struct SnipwellSourceStreamClass {
  GInputStreamClass parent;
};

G_DEFINE_TYPE(SnipwellSourceStream, snipwell_source_stream, G_TYPE_INPUT_STREAM)

BodySource& sourceOf(GInputStream* stream) { return **reinterpret_cast<SnipwellSourceStream*>(stream)->source; }

gssize readPiece(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  try {
    return static_cast<gssize>(sourceOf(stream).read(std::span(static_cast<std::uint8_t*>(buffer), count)));
  } catch (const std::exception& failure) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, failure.what());
    return -1;
  }
}

struct PieceRequest {
  void* buffer;
  gsize count;
};

void returnPiece(GTask* task, GInputStream* stream, const PieceRequest& piece) {
  GError* error = nullptr;
  const gssize read = readPiece(stream, piece.buffer, piece.count, g_task_get_cancellable(task), &error);
  if (read < 0) {
    g_task_return_error(task, error);
  } else {
    g_task_return_int(task, read);
  }
}

// GInputStream's own asynchronous read cannot be chained to from an override (it then takes the
// stream for a pollable one), so both ways are here.
void readPieceAsync(GInputStream* stream, void* buffer, gsize count, int priority, GCancellable* cancellable,
                    GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(stream, cancellable, callback, data);
  g_task_set_source_tag(task, reinterpret_cast<gpointer>(readPieceAsync));
  // A piece from memory is answered at once, so a long body would keep the main loop busy; at idle
  // priority drawing and input go first.
  g_task_set_priority(task, std::max(priority, int{G_PRIORITY_DEFAULT_IDLE}));
  if (sourceOf(stream).readsWithoutWaiting()) {
    // In memory: a thread hop per piece would cost more than the copy.
    returnPiece(task, stream, PieceRequest{buffer, count});
  } else {
    g_task_set_task_data(task, new PieceRequest{buffer, count},
                         [](gpointer piece) { delete static_cast<PieceRequest*>(piece); });
    g_task_run_in_thread(task, [](GTask* running, gpointer object, gpointer piece, GCancellable*) {
      returnPiece(running, G_INPUT_STREAM(object), *static_cast<PieceRequest*>(piece));
    });
  }
  g_object_unref(task);
}

gssize readPieceFinish(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_int(G_TASK(result), error);
}

void finalizeSourceStream(GObject* object) {
  delete reinterpret_cast<SnipwellSourceStream*>(object)->source;
  G_OBJECT_CLASS(snipwell_source_stream_parent_class)->finalize(object);
}

void snipwell_source_stream_class_init(SnipwellSourceStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalizeSourceStream;
  GInputStreamClass* streamClass = G_INPUT_STREAM_CLASS(klass);
  streamClass->read_fn = readPiece;
  streamClass->read_async = readPieceAsync;
  streamClass->read_finish = readPieceFinish;
}

void snipwell_source_stream_init(SnipwellSourceStream* stream) { stream->source = nullptr; }

}  // namespace

GInputStream* newSourceStream(std::shared_ptr<BodySource> source) {
  auto* stream = static_cast<SnipwellSourceStream*>(g_object_new(snipwell_source_stream_get_type(), nullptr));
  stream->source = new std::shared_ptr<BodySource>(std::move(source));
  return G_INPUT_STREAM(stream);
}

}  // namespace snipwell::platform
