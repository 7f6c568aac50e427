// The start-up baselines (benchmarks only): the least a GTK + WebKitGTK program does to put a page
// on the screen, in a window of the application's size. No database, no set-up, no lock state, no
// command dispatcher, no content policy.
//   keldravine-bare-window DIST   the front end that Vite built into DIST (index.html and assets/),
//                                 each file read into memory when the page asks for it and handed
//                                 over under a scheme of its own, as the real window serves it
//                                 (uncompressed, script and stylesheet as separate files); a user
//                                 script installs a transport that answers the page's three
//                                 start-up calls at once with a set-up, locked installation, so the
//                                 page goes straight to its lock screen.
//   keldravine-bare-window        a trivial static page from memory: the lock screen's badge (a
//                                 64-pixel disc of blue-100, #dbeafe) on its dark background and its
//                                 heading in the page's font stack, so that both sides pay for the
//                                 fonts. What the page's own look costs on top shows against this.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace {

constexpr const char* kTrivialPage =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>Keldravine</title></head>"
    "<body style=\"margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
    "flex-direction:column;background:#0f172a;color:#fff;font-family:ui-sans-serif,system-ui,sans-serif,"
    "'Apple Color Emoji','Segoe UI Emoji','Segoe UI Symbol','Noto Color Emoji'\">"
    "<div style=\"width:64px;height:64px;border-radius:9999px;background:#dbeafe\"></div>"
    "<h1 style=\"font-size:24px\">Keldravine Locked</h1></body></html>";

// The page looks for an injected transport before the window's message handler; the replies are
// those of a set-up installation that is locked, with the lock on and its default timeout.
constexpr const char* kTransport =
    "window.__KELDRAVINE_BRIDGE__ = (message) => {"
    "  const replies = {"
    "    get_lock_state: { has_passphrase: true, is_locked: true, lockout_until: null },"
    "    get_app_lock_enabled: true,"
    "    get_inactivity_timeout: 5,"
    "  };"
    "  return message.kind === 'invoke' && message.command in replies"
    "    ? Promise.resolve(replies[message.command])"
    "    : Promise.reject('the bare program answers only the start-up calls');"
    "};";

constexpr const char* kScheme = "keldravine";

std::string dist_dir;

const char* content_type(std::string_view path) {
  if (path.ends_with(".js")) return "text/javascript";
  if (path.ends_with(".css")) return "text/css";
  if (path.ends_with(".svg")) return "image/svg+xml";
  if (path.ends_with(".png")) return "image/png";
  return "text/html";
}

// As the real window does, a path that names no file gets the page document, so the router's
// routes all load the page.
void answer_request(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/" || path.find("..") != std::string::npos) path = "/index.html";
  gchar* bytes = nullptr;
  gsize size = 0;
  if (!g_file_get_contents((dist_dir + path).c_str(), &bytes, &size, nullptr)) {
    path = "/index.html";
    if (!g_file_get_contents((dist_dir + path).c_str(), &bytes, &size, nullptr)) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(size), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), content_type(path));
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Keldravine");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = nullptr;
  if (argc > 1) {
    dist_dir = argv[1];
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, kScheme, answer_request, nullptr, nullptr);
    // The built page loads its module script with crossorigin, which a scheme serves only so.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* script =
        webkit_user_script_new(kTransport, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                   nullptr));
    g_object_unref(content);
  } else {
    view = webkit_web_view_new();
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  // The real window gives the view the keyboard, so the lock screen's field paints focused.
  gtk_widget_grab_focus(view);
  if (argc > 1) {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "keldravine://localhost/");
  } else {
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kTrivialPage, nullptr);
  }
  gtk_main();
  return 0;
}
