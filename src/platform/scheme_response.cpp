#include <libsoup/soup.h>

#include "app/origin.hpp"
#include "platform/window_state.hpp"

namespace snipwell::platform {

void finishRequest(WebKitURISchemeRequest* request, int status, const std::string& contentType,
                   std::vector<std::uint8_t> body, const std::string& errorCode) {
  auto* owned = new std::vector<std::uint8_t>(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  g_bytes_unref(bytes);
  g_object_unref(stream);

  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status),
                                        soup_status_get_phrase(static_cast<guint>(status)));
  webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
  // fetch() sees only the header map, not the content type set above; without the header the
  // WebAssembly module cannot be compiled while it streams in.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", contentType.c_str());
  if (!errorCode.empty()) soup_message_headers_append(headers, "X-Error-Code", errorCode.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finishRequest(WebKitURISchemeRequest* request, const HostReply& reply) {
  finishRequest(request, reply.status, reply.contentType, reply.body, reply.errorCode);
}

}  // namespace snipwell::platform
