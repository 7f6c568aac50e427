// The start-up baseline (benchmarks only): the least a GTK + WebKitGTK program does to put a page
// on the screen -- a window of the application's size and a web view showing a trivial page from
// memory. No database, no set-up, no scheme, no bridge, no script. The page paints the one thing
// the probe waits for, the lock screen's badge (a 64-pixel disc of blue-100, #dbeafe), on the lock
// screen's dark background, and its heading in the page's font stack, so that both sides pay for
// the fonts.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* kPage =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>Keldravine</title></head>"
    "<body style=\"margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
    "flex-direction:column;background:#0f172a;color:#fff;font-family:ui-sans-serif,system-ui,sans-serif,"
    "'Apple Color Emoji','Segoe UI Emoji','Segoe UI Symbol','Noto Color Emoji'\">"
    "<div style=\"width:64px;height:64px;border-radius:9999px;background:#dbeafe\"></div>"
    "<h1 style=\"font-size:24px\">Keldravine Locked</h1></body></html>";

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Keldravine");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, nullptr);
  gtk_main();
  return 0;
}
