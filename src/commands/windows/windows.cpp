#include "commands/windows/windows.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "common/url_scheme.h"

namespace mirvane::commands::windows {

namespace {

#ifndef MIRVANE_DONATION_URL
#error "MIRVANE_DONATION_URL is set by the build"
#endif

// What the GTK shell's own opener answers for a refused address, so the line reads the same
// whichever of the two refuses it.
std::string not_allowed(std::string_view url) {
  return "Not allowed to open url " + std::string(url);
}

void report(std::string_view prefix, const std::string& cause) {
  // A closed or missing standard error drops the line; the reply is null either way.
  std::string line(prefix);
  line += cause;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void open_address(shell::AppHandle& app, std::string_view url, std::string_view prefix) {
  if (!url_scheme_allowed(url)) {
    report(prefix, not_allowed(url));
    return;
  }
  auto r = app.open_url(url);
  if (!r) report(prefix, r.error());
}

// Decodes the code point starting at s[i] (well-formed UTF-8 assumed; a bad byte is its own
// one-byte non-space unit).
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  auto b = static_cast<unsigned char>(s[i]);
  int n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  if (i + n > s.size()) n = 1;
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  len = static_cast<std::size_t>(n);
  return c;
}

// The Unicode White_Space property.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t len;
    if (!is_unicode_space(decode_at(s, begin, len))) break;
    begin += len;
  }
  // Walk forward keeping the end of the last non-space code point.
  std::size_t end = begin, i = begin;
  while (i < s.size()) {
    std::size_t len;
    char32_t c = decode_at(s, i, len);
    i += len;
    if (!is_unicode_space(c)) end = i;
  }
  return s.substr(begin, end - begin);
}

}  // namespace

std::string_view donation_page_url() { return MIRVANE_DONATION_URL; }

bool url_scheme_allowed(std::string_view url) {
  const auto scheme = url_scheme(url);
  return scheme && (*scheme == "http" || *scheme == "https" || *scheme == "mailto" || *scheme == "tel");
}

void open_url(shell::AppHandle& app, std::string_view url) {
  open_address(app, url, "Error abriendo URL: ");
}

void open_update_url(shell::AppHandle& app, std::string_view url) {
  open_address(app, url, "Error abriendo URL de actualización: ");
}

void open_paypal(shell::AppHandle& app) {
  auto r = app.open_url(donation_page_url());
  if (!r) report("Error abriendo PayPal: ", r.error());
}

bool is_web_target(std::string_view target) {
  const auto scheme = url_scheme(target);
  return scheme && (*scheme == "http" || *scheme == "https") &&
         target.substr(scheme->size()).starts_with("://");
}

void open_shortcut(shell::AppHandle& app, std::string_view target) {
  std::string_view t = trim_unicode(target);
  if (t.empty()) return;
  Result<void> r = is_web_target(t) ? app.open_url(t)
                                    : app.open_path(std::filesystem::path(std::string(t)));
  if (!r) report("Error abriendo acceso: ", r.error());
}

std::int32_t tween_round(double v) {
  if (std::isnan(v)) return 0;
  double r = std::round(v);  // halves away from zero
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

TweenGeometry tween_geometry(double x, double y, double w, double h) {
  auto pos = [](double v) { return std::clamp<int>(tween_round(v), -32768, 32767); };
  auto size = [](double v) { return std::clamp<int>(tween_round(v), 1, 32767); };
  return {pos(x), pos(y), size(w), size(h)};
}

Result<void> stik_tween_step(shell::AppHandle& app, std::string_view label, double x, double y,
                             double w, double h) {
  const TweenGeometry g = tween_geometry(x, y, w, h);
  auto r = app.move_resize_physical(label, g.x, g.y, g.w, g.h);
  if (r) return {};
  // A window that is gone has no handle to move: that is the shell's failure, not the move's.
  if (!app.has_window(label)) return r;
  return make_error("stik_tween_step: SetWindowPos falló");
}

Result<void> close_configurator(shell::AppHandle& app) {
  if (!app.has_window("configurator")) return {};
  return app.request_close("configurator");
}

void exit_app(shell::AppHandle& app) { app.quit(); }

}  // namespace mirvane::commands::windows
