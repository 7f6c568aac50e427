// The start-up baseline (benchmarks only): the least a GTK + WebKitGTK program does to show the
// same embedded page and answer its first call -- a window of the same size, the page's files under
// the same scheme, and "pong" for the page's ping. No database, no set-up, no dispatcher.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "app/assets.hpp"
#include "shell/embedded_frontend.hpp"

namespace {

void serve(WebKitURISchemeRequest* request, gpointer) {
  const auto served = keldravine::app::serve_asset(keldravine::shell::embedded_frontend(),
                                                   webkit_uri_scheme_request_get_path(request));
  GInputStream* stream = g_memory_input_stream_new_from_data(served.bytes.data(), served.bytes.size(), nullptr);
  const std::string type(served.content_type.substr(0, served.content_type.find(';')));
  webkit_uri_scheme_request_finish(request, stream, served.bytes.size(), type.c_str());
  g_object_unref(stream);
}

gboolean answer(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), "{\"ok\":\"pong\"}");
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "keldravine", serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "keldravine");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "keldravine", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::keldravine", G_CALLBACK(answer), nullptr);

  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "keldravine://localhost/");
  gtk_main();
  return 0;
}
