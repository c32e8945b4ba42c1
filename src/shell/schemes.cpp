// The two schemes the views load from: the app origin (the embedded front end) and the
// local-file scheme (resource pages, companion media and previews inside their folders only).
#include <libsoup/soup.h>

#include <cstdio>

#include "shell/gtk_shell.h"
#include "shell/portable/range.h"

namespace mirvane::shell {

namespace {

// Pages of the app origin may read local files with fetch() too, not only show them; no other
// origin may read them.
SoupMessageHeaders* file_headers() {
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(h, "Access-Control-Allow-Origin", kAppOrigin);
  // Script sees only a few basic headers of a response from another origin; these two have to be
  // named before fetch() callers can read them.
  soup_message_headers_replace(h, "Access-Control-Expose-Headers", "Content-Range, Accept-Ranges");
  return h;
}

// Answers with a plain-text body. `headers`, when given, is handed over to the response, so the
// caller must neither use nor release it afterwards.
void finish_error(WebKitURISchemeRequest* request, int status, const std::string& text,
                  SoupMessageHeaders* headers = nullptr) {
  // The stream gets its own copy of the text, released with g_free, because the engine may read it
  // after the caller's string is gone.
  GInputStream* body = g_memory_input_stream_new_from_data(g_strdup(text.c_str()),
                                                           static_cast<gssize>(text.size()), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, static_cast<gint64>(text.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
  if (headers) webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(body);
}

// The caller keeps its own reference to `body` and drops it after the call, but gives up `extra`.
// `length` must be what the body really yields, since it is announced both to the response and in
// Content-Length.
void finish(WebKitURISchemeRequest* request, GInputStream* body, gint64 length, int status,
            const std::string& content_type, SoupMessageHeaders* extra) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  // fetch() reads the type from the headers, not from the response's content type.
  SoupMessageHeaders* headers = extra ? extra : soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
  soup_message_headers_replace(headers, "Content-Length", std::to_string(length).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// The path part of a request URI, still percent-encoded, without query or fragment.
std::string raw_path(const char* uri, const char* scheme) {
  std::string s = uri ? uri : "";
  std::string prefix = std::string(scheme) + "://localhost";
  if (s.rfind(prefix, 0) != 0) return {};
  s.erase(0, prefix.size());
  if (auto cut = s.find_first_of("?#"); cut != std::string::npos) s.resize(cut);
  return s.empty() ? "/" : s;
}

// Partial answers are cut to this many bytes; media elements ask again for the rest.
constexpr std::uint64_t kMaxChunk = 8u << 20;

}  // namespace

void GtkShell::on_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  std::string path = raw_path(webkit_uri_scheme_request_get_uri(request), "app");
  if (path.empty()) return finish_error(request, 404, "not found");
  auto served = self->context_.assets->serve(path);
  if (!served) return finish_error(request, 500, served.error());
  // The content moves to the heap and the GBytes takes charge of it: the deleter runs when the
  // last reference goes, which may be after this function returns. That avoids a second copy of
  // the asset.
  auto* bytes = new std::string(std::move(served->bytes));
  GBytes* gb = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                          [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
  GInputStream* body = g_memory_input_stream_new_from_bytes(gb);
  // The size comes from the GBytes because served->bytes has been moved from.
  finish(request, body, static_cast<gint64>(g_bytes_get_size(gb)), 200, served->content_type, nullptr);
  g_bytes_unref(gb);
  g_object_unref(body);
}

void GtkShell::on_file_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  std::string encoded = raw_path(webkit_uri_scheme_request_get_uri(request), kFileScheme);
  // Decoding comes first, so the test for a leading slash and the folder lookup both see the real
  // characters and not their percent forms.
  auto decoded = decode_url_path(encoded);
  if (!decoded || decoded->empty() || (*decoded)[0] != '/')
    return finish_error(request, 403, "forbidden", file_headers());
  // The lookup decides whether the path may be read. From here on its own `path` and `size` are
  // used, not the requested text.
  LocalFileLookup found = self->file_scope_->resolve(std::filesystem::path(*decoded));
  if (found.status != LocalFileStatus::Ok) {
    // Every status other than Ok and NotFound is answered as forbidden.
    bool missing = found.status == LocalFileStatus::NotFound;
    return finish_error(request, missing ? 404 : 403, missing ? "not found" : "forbidden",
                        file_headers());
  }
  // Stays empty when the request has no Range header, which parse_range answers with the whole
  // file. The view borrows the header's string, which belongs to the request.
  std::optional<std::string_view> range_header;
  const char* range_value = nullptr;
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
    range_value = soup_message_headers_get_one(h, "Range");
    if (range_value) range_header = range_value;
  }
  RangeAnswer answer = parse_range(range_header, found.size);
  std::string type(manifest::content_type_for(found.path.string()));

  GFile* file = g_file_new_for_path(found.path.c_str());
  GError* err = nullptr;
  // Opened before the range answer is acted on, so an unreadable file gives 404 whatever range was
  // asked for.
  GFileInputStream* in = g_file_read(file, nullptr, &err);
  g_object_unref(file);
  if (!in) {
    std::string text = err ? err->message : "cannot read";
    if (err) g_error_free(err);
    return finish_error(request, 404, text, file_headers());
  }
  // Made only once the file is open, so the error paths above have nothing to release. From here
  // each path must either hand the headers to finish or unref them.
  SoupMessageHeaders* headers = file_headers();
  soup_message_headers_replace(headers, "Accept-Ranges", "bytes");
  if (answer.kind == RangeKind::Unsatisfiable) {
    g_object_unref(in);
    soup_message_headers_replace(headers, "Content-Range", unsatisfied_content_range(found.size).c_str());
    GInputStream* empty = g_memory_input_stream_new();
    finish(request, empty, 0, 416, type, headers);
    g_object_unref(empty);
    return;
  }
  if (answer.kind == RangeKind::Whole) {
    // The open file itself is the body, so a large file is not loaded into memory here.
    finish(request, G_INPUT_STREAM(in), static_cast<gint64>(found.size), 200, type, headers);
    g_object_unref(in);
    return;
  }
  ByteRange r = answer.range;
  // "bytes=0-" on a 20 MiB file becomes 0-8388607. The shortened range is what Content-Range
  // reports, so the player knows where to go on.
  if (r.length() > kMaxChunk) r.last = r.first + kMaxChunk - 1;
  if (!g_seekable_seek(G_SEEKABLE(in), static_cast<goffset>(r.first), G_SEEK_SET, nullptr, &err)) {
    std::string text = err ? err->message : "cannot seek";
    if (err) g_error_free(err);
    g_object_unref(in);
    soup_message_headers_unref(headers);
    return finish_error(request, 500, text);
  }
  GInputStream* body = G_INPUT_STREAM(in);
  GInputStream* part = nullptr;
  // A range that reaches the end of the file needs no copy: the file stream, already placed at
  // `first`, stops there by itself.
  if (r.last + 1 < found.size) {
    // Read the bounded chunk now: the response stream must end where the range ends.
    GBytes* chunk = g_input_stream_read_bytes(body, r.length(), nullptr, &err);
    // `body` still points at this stream until it is set to `part`, so the error path below must
    // not touch or release it.
    g_object_unref(in);
    if (!chunk) {
      std::string text = err ? err->message : "cannot read";
      if (err) g_error_free(err);
      soup_message_headers_unref(headers);
      return finish_error(request, 500, text);
    }
    // One read may return fewer bytes than asked for. The range is therefore set from what
    // arrived, so that Content-Range and Content-Length agree with the body: 4096 bytes from
    // position 1000 make last 5095.
    r.last = r.first + g_bytes_get_size(chunk) - 1;
    part = g_memory_input_stream_new_from_bytes(chunk);
    g_bytes_unref(chunk);
    body = part;
  }
  soup_message_headers_replace(headers, "Content-Range", content_range(r, found.size).c_str());
  finish(request, body, static_cast<gint64>(r.length()), 206, type, headers);
  // Releases whichever stream was sent, the file or the memory copy; in the second case the file
  // was released above.
  g_object_unref(body);
}

// The handlers are static and get `this` back as their data pointer, with no destroy callback, so
// the shell must outlive any request the context can still deliver.
void GtkShell::setup_schemes() {
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(web_context_);
  webkit_web_context_register_uri_scheme(web_context_, "app", &GtkShell::on_app_scheme, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(sm, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, "app");
  webkit_web_context_register_uri_scheme(web_context_, kFileScheme, &GtkShell::on_file_scheme, this,
                                         nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(sm, kFileScheme);
  // App pages and local files are different origins. Script can fetch() a file only because the
  // scheme is enabled for CORS here and file_headers names the app origin; both are needed.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, kFileScheme);
}

}  // namespace mirvane::shell
