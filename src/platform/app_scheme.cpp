#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>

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
        finishRequest(done->request.get(), std::move(done->reply));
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

void dispatchCall(State& state, WebKitURISchemeRequest* request, HostCall call) {
  if (call.operation == "pickFolder" && state.choosersRegistered) {
    answerWithFolderDialog(state, request, chooserQuestion(call));
    return;
  }
  if (call.operation == "pickFile" && state.choosersRegistered) {
    answerWithFileDialog(state, request, chooserQuestion(call));
    return;
  }
  if (call.operation == "openFolder") {
    answerWithOpenedFolder(state, request, call);
    return;
  }
  const HostService* service = state.serviceFor(call.operation);
  if (service == nullptr) {
    finishRequest(request, HostReply::error(404, "unknown operation " + call.operation));
    return;
  }
  runBlocking(state, request, [service, call = std::move(call)] { return service->handle(call); });
}

// Reading a call's body straight into the call's own buffer, sized up front from the length the
// page states (the engine passes no Content-Length to the app), so that a large write is held once
// and never copied on the way.
struct BodyRead {
  State* state;
  GObjectPtr<WebKitURISchemeRequest> request;
  GObjectPtr<GInputStream> stream;
  HostCall call;
  std::size_t filled = 0;
  std::array<std::uint8_t, 4096> probe;  // tells the end from more bytes once the stated length is in
};

constexpr std::size_t kMaxPresetBodySize = std::size_t{1} << 30;

std::size_t expectedBodySize(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers == nullptr) return 0;
  const char* stated = soup_message_headers_get_one(headers, "body-length");
  if (stated == nullptr) return 0;
  char* end = nullptr;
  const unsigned long long size = std::strtoull(stated, &end, 10);
  // Only a first guess at the buffer: the body read decides, and a wrong figure costs a resize.
  if (end == stated || *end != '\0' || size > kMaxPresetBodySize) return 0;
  return static_cast<std::size_t>(size);
}

void readBodyPiece(BodyRead* read);

void bodyPieceRead(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> reading(static_cast<BodyRead*>(data));
  GError* error = nullptr;
  const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  if (got < 0) {
    finishRequest(reading->request.get(), HostReply::error(400, error->message));
    g_error_free(error);
    return;
  }
  std::vector<std::uint8_t>& body = reading->call.body;
  if (got == 0) {
    body.resize(reading->filled);
    g_input_stream_close(reading->stream.get(), nullptr, nullptr);
    dispatchCall(*reading->state, reading->request.get(), std::move(reading->call));
    return;
  }
  if (reading->filled == body.size()) {
    // The probe found more than the stated length.
    body.insert(body.end(), reading->probe.begin(), reading->probe.begin() + got);
    body.resize(body.size() + std::max<std::size_t>(body.size(), 64 * 1024));
  }
  reading->filled += static_cast<std::size_t>(got);
  readBodyPiece(reading.release());
}

void readBodyPiece(BodyRead* read) {
  std::vector<std::uint8_t>& body = read->call.body;
  const bool full = read->filled == body.size();
  void* into = full ? read->probe.data() : body.data() + read->filled;
  const std::size_t room = full ? read->probe.size() : body.size() - read->filled;
  g_input_stream_read_async(read->stream.get(), into, room, G_PRIORITY_DEFAULT, nullptr, bodyPieceRead, read);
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
  auto* read = new BodyRead{
      &state, adoptGObject(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), adoptGObject(body), std::move(call), 0,
      {}};
  read->call.body.resize(expectedBodySize(request));
  readBodyPiece(read);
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
  // A look-up in memory; the decompression happens as the engine reads the body.
  std::optional<ServedResource> served = state.description->resources->serve(path);
  if (!served) {
    finishRequest(request, HostReply::error(404, "not found: " + std::string(path)));
    return;
  }
  finishRequest(request, HostReply::streamed(std::move(served->contentType), std::move(served->body)));
}

}  // namespace snipwell::platform
