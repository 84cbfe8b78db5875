#include <libsoup/soup.h>

#include "app/origin.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/source_stream.hpp"
#include "platform/window_state.hpp"

namespace snipwell::platform {

namespace {

// The body as a stream the web engine reads from: a source is read piece by piece, and bytes in
// memory are handed over without a copy.
GInputStream* bodyStream(HostReply& reply, gint64& length) {
  if (reply.stream) {
    length = static_cast<gint64>(reply.stream->size());
    return newSourceStream(std::move(reply.stream));
  }
  auto* owned = new std::vector<std::uint8_t>(std::move(reply.body));
  length = static_cast<gint64>(owned->size());
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  return stream;
}

}  // namespace

void finishRequest(WebKitURISchemeRequest* request, HostReply reply) {
  gint64 length = 0;
  auto stream = adoptGObject(bodyStream(reply, length));
  auto response = adoptGObject(webkit_uri_scheme_response_new(stream.get(), length));
  const auto status = static_cast<guint>(reply.status);
  webkit_uri_scheme_response_set_status(response.get(), status, soup_status_get_phrase(status));
  webkit_uri_scheme_response_set_content_type(response.get(), reply.contentType.c_str());
  // fetch() sees only the header map, not the content type set above; without the header the
  // WebAssembly module cannot be compiled while it streams in.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", reply.contentType.c_str());
  if (!reply.errorCode.empty()) soup_message_headers_append(headers, "X-Error-Code", reply.errorCode.c_str());
  for (const auto& [name, value] : reply.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace snipwell::platform
