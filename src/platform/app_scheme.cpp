#include <libsoup/soup.h>

#include <cstring>
#include <exception>
#include <functional>

#include "app/origin.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/window_state.hpp"
#include "resources/resource_table.hpp"

namespace snipwell::platform {

namespace {

constexpr std::string_view kBridgePrefix = "/ipc/";

// Work that blocks (disk, decompression) runs on GLib's worker threads; the request is finished
// back on the main loop, where the web view lives.
struct BlockingWork {
  GObjectPtr<WebKitURISchemeRequest> request;
  std::function<HostReply()> job;
  HostReply reply;
  InFlightJobs* jobs;
};

void runBlocking(State& state, WebKitURISchemeRequest* request, std::function<HostReply()> job) {
  auto* work =
      new BlockingWork{adoptGObject(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), std::move(job), {}, &state.jobs};
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        auto* done = static_cast<BlockingWork*>(g_task_get_task_data(G_TASK(result)));
        finishRequest(done->request.get(), done->reply);
        // Let go of the request and the reply here, on the main thread: the task itself may be
        // freed last by the worker thread, and WebKit objects must not be released there.
        done->request.reset();
        done->reply = {};
      },
      nullptr);
  g_task_set_task_data(task, work, [](gpointer data) { delete static_cast<BlockingWork*>(data); });
  state.jobs.begin();
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
    auto* pending = static_cast<BlockingWork*>(data);
    try {
      pending->reply = pending->job();
    } catch (const std::exception& error) {
      pending->reply = HostReply::error(500, error.what());
    }
    pending->jobs->end();
    g_task_return_boolean(running, TRUE);
  });
  g_object_unref(task);
}

// Only the main window's web view, showing the app's own page, may call the host.
std::string windowLabelOf(const State& state, WebKitURISchemeRequest* request) {
  if (webkit_uri_scheme_request_get_web_view(request) != state.webView) return {};
  const char* shown = webkit_web_view_get_uri(state.webView);
  if (shown == nullptr || !isAppOriginUri(shown)) return {};
  return state.description->window.label;
}

std::map<std::string, std::string> bridgeHeaders(WebKitURISchemeRequest* request) {
  std::map<std::string, std::string> headers;
  SoupMessageHeaders* all = webkit_uri_scheme_request_get_http_headers(request);
  if (all == nullptr) return headers;
  for (const char* name : {"path", "options"}) {
    if (const char* value = soup_message_headers_get_one(all, name)) headers[name] = value;
  }
  return headers;
}

struct BodyRead {
  State* state;
  GObjectPtr<WebKitURISchemeRequest> request;
  HostCall call;
};

void dispatchCall(State& state, WebKitURISchemeRequest* request, HostCall call) {
  if (call.operation == "pickFolder" && state.folderDialogRegistered) {
    answerWithFolderDialog(state, request, folderDialogTitle(call));
    return;
  }
  const HostService* service = state.serviceFor(call.operation);
  if (service == nullptr) {
    finishRequest(request, HostReply::error(404, "unknown operation " + call.operation));
    return;
  }
  runBlocking(state, request, [service, call = std::move(call)] { return service->handle(call); });
}

void handleBridgeCall(State& state, WebKitURISchemeRequest* request, std::string operation) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method == nullptr || std::strcmp(method, "POST") != 0) {
    finishRequest(request, HostReply::error(405, "host calls are POST requests"));
    return;
  }
  if (!state.description->permissions.allows(windowLabelOf(state, request), operation)) {
    finishRequest(request, HostReply::error(403, "not allowed: " + operation));
    return;
  }
  HostCall call{std::move(operation), {}, bridgeHeaders(request)};
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (body == nullptr) {
    dispatchCall(state, request, std::move(call));
    return;
  }
  auto* read = new BodyRead{&state, adoptGObject(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), std::move(call)};
  GOutputStream* sink = g_memory_output_stream_new_resizable();
  g_output_stream_splice_async(
      sink, body,
      static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<BodyRead> done(static_cast<BodyRead*>(data));
        GError* error = nullptr;
        if (g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &error) < 0) {
          finishRequest(done->request.get(), HostReply::error(400, error->message));
          g_error_free(error);
        } else {
          GBytes* bytes = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(source));
          gsize size = 0;
          const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
          done->call.body.assign(data, data + size);
          g_bytes_unref(bytes);
          dispatchCall(*done->state, done->request.get(), std::move(done->call));
        }
        g_object_unref(source);
      },
      read);
  g_object_unref(body);
}

}  // namespace

void handleSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  State& state = *static_cast<State*>(data);
  const char* requested = webkit_uri_scheme_request_get_path(request);
  std::string_view path = stripQueryAndFragment(requested != nullptr ? requested : "/");
  if (path.starts_with(kBridgePrefix)) {
    handleBridgeCall(state, request, std::string(path.substr(kBridgePrefix.size())));
    return;
  }
  const ResourceTable* table = state.description->resources;
  runBlocking(state, request, [table, path = std::string(path)] {
    std::optional<ServedResource> served = table->serve(path);
    if (!served) return HostReply::error(404, "not found: " + path);
    return HostReply{200, std::move(served->contentType), std::move(served->body), {}};
  });
}

}  // namespace snipwell::platform
