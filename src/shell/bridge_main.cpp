// A test-only stand-in for the window: the same set-up hook, dispatcher and embedded page, served
// over HTTP on the loopback address so that a browser (or anyone checking commands) can reach
// them. Never installed.
//
//   keldravine-bridge --data-dir DIR [--port N]
//
// POST /invoke/<command> with the JSON arguments as the body (Content-Type application/json, and
// no Origin but the bridge's own) answers 200 and {"ok": <reply>} or {"error": "<text>"}, or 400
// without running anything when the body is not JSON; every other GET answers as the window's
// scheme does.

#include <libsoup/soup.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/assets.hpp"
#include "app/folder_lock.hpp"
#include "app/page_bridge.hpp"
#include "app/setup.hpp"
#include "base/json.hpp"
#include "shell/embedded_frontend.hpp"

namespace {

using namespace keldravine;

struct Bridge {
  app::PackagedConfig config;
  app::SharedState shared;
  app::FolderLock folder_lock;
  unsigned port = 0;
};

constexpr std::string_view kInvokePrefix = "/invoke/";

[[noreturn]] void usage(const char* problem) {
  std::fprintf(stderr, "keldravine-bridge: %s\nusage: keldravine-bridge --data-dir DIR [--port N]\n", problem);
  std::exit(2);
}

// Only requests addressed to this server by name; a page elsewhere cannot reach it through a
// host name that happens to resolve to the loopback address.
bool addressed_to_us(const Bridge& bridge, SoupServerMessage* message) {
  const char* host = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Host");
  if (host == nullptr) return false;
  const std::string port = ":" + std::to_string(bridge.port);
  const std::string_view value = host;
  return value == "127.0.0.1" + port || value == "localhost" + port;
}

void respond(SoupServerMessage* message, unsigned status, const char* type, std::string body) {
  soup_server_message_set_status(message, status, nullptr);
  soup_server_message_set_response(message, type, SOUP_MEMORY_COPY, body.data(), body.size());
}

void answer_invoke(Bridge& bridge, SoupServerMessage* message, std::string_view path) {
  const std::string escaped(path.substr(kInvokePrefix.size()));
  char* unescaped = g_uri_unescape_string(escaped.c_str(), nullptr);
  const std::string name = unescaped ? unescaped : escaped;
  g_free(unescaped);

  SoupMessageBody* body = soup_server_message_get_request_body(message);
  GBytes* bytes = soup_message_body_flatten(body);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  auto reply = app::invoke_body_envelope(bridge.shared.dispatch, name, std::string_view(data ? data : "", size));
  g_bytes_unref(bytes);
  if (!reply) {
    respond(message, SOUP_STATUS_BAD_REQUEST, "text/plain", "the body must be JSON: " + reply.error() + "\n");
    return;
  }
  respond(message, SOUP_STATUS_OK, "application/json", std::move(*reply));
}

// A page of another site may send a request here (a form or a fetch with a "simple" content
// type needs no consent from this server) even though it cannot read the answer: commands run
// only for a request from the bridge's own page, or from no page at all (a test client).
bool from_our_origin(const Bridge& bridge, SoupServerMessage* message) {
  const char* origin = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Origin");
  if (origin == nullptr) return true;
  const std::string port = ":" + std::to_string(bridge.port);
  const std::string_view value = origin;
  return value == "http://127.0.0.1" + port || value == "http://localhost" + port;
}

// application/json, with or without parameters: no form and no "simple" cross-site request can
// carry it without the browser asking this server first, which it never consents to.
bool carries_json(SoupServerMessage* message) {
  const char* type = soup_message_headers_get_content_type(soup_server_message_get_request_headers(message), nullptr);
  return type != nullptr && g_ascii_strcasecmp(type, "application/json") == 0;
}

void answer_request(SoupServer*, SoupServerMessage* message, const char* raw_path, GHashTable*, gpointer data) {
  auto& bridge = *static_cast<Bridge*>(data);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  if (!addressed_to_us(bridge, message)) {
    respond(message, SOUP_STATUS_MISDIRECTED_REQUEST, "text/plain", "misdirected request\n");
    return;
  }
  const std::string_view path = raw_path ? raw_path : "/";
  const std::string_view method = soup_server_message_get_method(message);
  if (path.substr(0, kInvokePrefix.size()) == kInvokePrefix) {
    if (method != "POST") {
      soup_message_headers_append(headers, "Allow", "POST");
      respond(message, SOUP_STATUS_METHOD_NOT_ALLOWED, "text/plain", "use POST\n");
      return;
    }
    if (!from_our_origin(bridge, message)) {
      respond(message, SOUP_STATUS_FORBIDDEN, "text/plain", "requests from another origin are refused\n");
      return;
    }
    if (!carries_json(message)) {
      respond(message, SOUP_STATUS_UNSUPPORTED_MEDIA_TYPE, "text/plain", "the body must be application/json\n");
      return;
    }
    answer_invoke(bridge, message, path);
    return;
  }
  if (method != "GET" && method != "HEAD") {
    soup_message_headers_append(headers, "Allow", "GET, HEAD");
    respond(message, SOUP_STATUS_METHOD_NOT_ALLOWED, "text/plain", "use GET\n");
    return;
  }
  const app::ServedFile served = app::serve_asset(bridge.config.files, path);
  if (served.path.empty()) {
    respond(message, SOUP_STATUS_NOT_FOUND, "text/plain", "not found\n");
    return;
  }
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(app::kContentSecurityPolicy).c_str());
  soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
  soup_server_message_set_response(message, std::string(served.content_type).c_str(), SOUP_MEMORY_STATIC,
                                   reinterpret_cast<const char*>(served.bytes.data()), served.bytes.size());
}

// A browser test opens a page and fires its calls at once: GLib's default queue of 10 pending
// connections would reset the rest, so the socket is made here with room for many more.
constexpr int kListenBacklog = 512;

bool listen_with_backlog(SoupServer* server, GSocketAddress* address, GError** error) {
  GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, error);
  if (socket == nullptr) return false;
  g_socket_set_listen_backlog(socket, kListenBacklog);
  const bool listening = g_socket_bind(socket, address, TRUE, error) && g_socket_listen(socket, error) &&
                         soup_server_listen_socket(server, socket, static_cast<SoupServerListenOptions>(0), error);
  g_object_unref(socket);
  return listening;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> data_dir;
  unsigned port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if ((argument == "--data-dir" || argument == "--port") && i + 1 >= argc) usage("missing value");
    if (argument == "--data-dir") {
      data_dir = argv[++i];
    } else if (argument == "--port") {
      char* end = nullptr;
      const unsigned long value = std::strtoul(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || value > 65535) usage("the port must be a number from 0 to 65535");
      port = static_cast<unsigned>(value);
    } else {
      usage("unknown argument");
    }
  }
  if (!data_dir || data_dir->empty()) usage("--data-dir is required");

  app::start_logging();
  Bridge bridge;
  bridge.config = app::packaged_config(keldravine::shell::embedded_frontend());
  // The same lock as the window's: a bridge and a window on one folder would be two writers.
  const auto folder = std::filesystem::absolute(*data_dir);
  bridge.folder_lock = app::FolderLock::take(folder);
  if (bridge.folder_lock.taken()) {
    app::report_already_running(folder);
    return app::kAlreadyRunningStatus;
  }
  if (auto hooked = app::open_in_data_dir(folder, bridge.shared); !hooked) {
    app::fatal_report(app::setup_failure_message(hooked.error()));
    return app::kFatalStatus;
  }
  if (!bridge.folder_lock.held()) bridge.folder_lock = app::FolderLock::take(folder);
  if (bridge.folder_lock.taken()) {
    app::report_already_running(folder);
    return app::kAlreadyRunningStatus;
  }

  SoupServer* server = soup_server_new("server-header", "keldravine-bridge", nullptr);
  soup_server_add_handler(server, nullptr, answer_request, &bridge, nullptr);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
  GError* error = nullptr;
  if (!listen_with_backlog(server, address, &error)) {
    app::fatal_report(std::string("cannot listen on 127.0.0.1: ") + error->message);
    return app::kFatalStatus;
  }
  g_object_unref(address);
  g_object_unref(loopback);
  GSList* uris = soup_server_get_uris(server);
  bridge.port = uris ? static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data))) : port;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

  std::printf("listening on http://127.0.0.1:%u\n", bridge.port);
  std::fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
