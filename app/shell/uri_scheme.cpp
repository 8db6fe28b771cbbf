/*
 * Answers the web view's requests for the asset scheme from the assets embedded in the program.
 * register_asset_scheme installs serve as the handler; serve checks the host, looks up the path
 * and ends the request once, through either finish or fail. The manifest travels as a bare
 * pointer, so it must outlive the context's use of the scheme.
 */
#include "app/shell/uri_scheme.h"

#include <string>

#include "app/app_identity.h"
#include "app/assets/asset_table.h"
#include "app/logging/logging.h"

namespace tessary::app {
namespace {

// The error code is the same for each failure; only the text tells them apart.
void fail(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Answers `request` with `bytes` (taken over), under the content-security `policy` when not null.
void finish(WebKitURISchemeRequest* request, GBytes* bytes, const char* media_type, const char* policy = nullptr) {
  const auto size = static_cast<gint64>(g_bytes_get_size(bytes));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream holds its own reference to the bytes, so this one can go; the size had to be read
  // before.
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, media_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", media_type);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (policy != nullptr) soup_message_headers_append(headers, "Content-Security-Policy", policy);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* manifest = static_cast<const AppManifest*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  // g_strcmp0 accepts null, so an address without a host is refused like one with a foreign host.
  if (parsed == nullptr || g_strcmp0(g_uri_get_host(parsed), "localhost") != 0) {
    return fail(request, "unknown host");
  }
  const auto asset = serve_asset(*manifest->assets, g_uri_get_path(parsed));
  if (!asset) {
    // Damaged and missing assets look alike to the page; only the damaged one is logged here.
    if (asset.error() == AssetError::corrupt) {
      log_target(kLogTarget)->error("recurso embutido corrompido: {}", g_uri_get_path(parsed));
    }
    return fail(request, "not found");
  }
  std::string policy;
  if (asset->is_page) policy = page_policy(manifest->security_policy, *manifest->assets, g_uri_get_path(parsed));
  // g_bytes_new copies the data, so the stream stays valid after the local asset is gone.
  finish(request, g_bytes_new(asset->bytes.data(), asset->bytes.size()), asset->media_type.c_str(),
         asset->is_page ? policy.c_str() : nullptr);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AppManifest& manifest) {
  const std::string scheme(kAssetScheme);
  // The cast only fits the C signature, as serve reads the manifest as const; the null destroy
  // function leaves ownership with the caller.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, const_cast<AppManifest*>(&manifest), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tessary::app
