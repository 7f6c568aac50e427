#include "shell/shell.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/assets.hpp"
#include "app/dispatcher.hpp"
#include "app/folder_lock.hpp"
#include "app/lock_watch.hpp"
#include "base/json.hpp"
#include "base/logging.hpp"
#include "base/secret.hpp"
#include "app/page_bridge.hpp"
#include "app/setup.hpp"
#include "shell/embedded_frontend.hpp"
#include "packaged_icons.hpp"

namespace keldravine::shell {

namespace {

struct PendingDialog;
struct Shell;

void close_from_page(Shell& shell, const std::vector<app::UnsavedEdit>& dropped);

struct Shell {
  app::PackagedConfig config;
  app::SharedState shared;
  GtkApplication* application = nullptr;
  app::FolderLock folder_lock;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool automation = false;
  struct Closing {
    bool asked = false;  // the page has been asked for its pending saves
    bool done = false;   // the window is going: later answers change nothing
    guint bound = 0;     // the timeout source past which the window closes regardless
  } closing;
  // The file dialogs on screen, each waiting to answer the page.
  std::vector<PendingDialog*> dialogs;
};

template <class T>
struct GFree {
  T* pointer;
  ~GFree() { g_free(pointer); }
};

[[noreturn]] void fail_start(std::string_view message) {
  app::fatal_report(message);
  std::exit(app::kFatalStatus);
}

// ----- the page's files under the application's own scheme -----

void answer_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const app::ServedFile served = app::is_app_uri(uri ? uri : "")
                                     ? app::serve_asset(shell.config.files, webkit_uri_scheme_request_get_path(request))
                                     : app::ServedFile{};
  if (served.path.empty()) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The bytes live in the executable for the life of the process.
  GInputStream* stream = g_memory_input_stream_new_from_data(served.bytes.data(),
                                                             static_cast<gssize>(served.bytes.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(served.bytes.size()));
  const std::string_view type = served.content_type;
  const std::string mime(type.substr(0, type.find(';')));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(type).c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(app::kContentSecurityPolicy).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// ----- links and navigation -----

void open_with_default_handler(const char* uri) {
  g_app_info_launch_default_for_uri_async(
      uri, nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
          logging::warn(logging::kLib, "Failed to open link: {}", error->message);
          g_error_free(error);
        }
      },
      nullptr);
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view address = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    // The window shows the application's page and nothing else; a dropped file or a link
    // without a new-window target goes nowhere.
    if (app::is_app_uri(address)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  // No second window: a clicked link meant for a new window goes to the desktop instead.
  const char* target = webkit_navigation_action_get_frame_name(action);
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && target &&
      std::string_view(target) == "_blank" && app::is_openable_link(address)) {
    open_with_default_handler(uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// ----- the page's bridge -----

void return_envelope(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& envelope) {
  JSCValue* value = jsc_value_new_string(context, envelope.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

struct PendingDialog {
  Shell* shell;
  GtkFileChooserNative* dialog;
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  bool multiple;
  std::uint64_t opened_at;  // the lock's engagements when the dialog opened
};

// Answers the page and lets the dialog go.
void finish_dialog(PendingDialog* pending, const std::vector<std::string>& chosen) {
  std::erase(pending->shell->dialogs, pending);
  return_envelope(pending->reply, pending->context, app::dialog_envelope(chosen, pending->multiple));
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  g_object_unref(pending->dialog);
  delete pending;
}

void answer_dialog(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  std::vector<std::string> chosen;
  // Whoever answers after a lock need not be the user who opened the dialog: the answer is
  // dropped and the page hears a cancel.
  if (response == GTK_RESPONSE_ACCEPT && !app::lock_engaged_since(pending->opened_at)) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* item = files; item; item = item->next) {
      chosen.emplace_back(static_cast<char*>(item->data));
      g_free(item->data);
    }
    g_slist_free(files);
  }
  finish_dialog(pending, chosen);
}

// Run after every call from the page, the only way the lock engages: a dialog that a lock has
// overtaken leaves the screen at once, answered as cancelled, instead of waiting there for
// whoever comes along.
void close_dialogs_overtaken_by_lock(Shell& shell) {
  const auto open = shell.dialogs;  // finish_dialog takes each out of the list
  int closed = 0;
  for (PendingDialog* pending : open) {
    if (!app::lock_engaged_since(pending->opened_at)) continue;
    g_signal_handlers_disconnect_by_data(pending->dialog, pending);
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(pending->dialog));
    finish_dialog(pending, {});
    ++closed;
  }
  if (closed > 0) logging::info(logging::kLib, "Closed {} file dialog(s) at the lock", closed);
}

void show_dialog(Shell& shell, bool saving, const app::DialogOptions& options, WebKitScriptMessageReply* reply,
                 JSCContext* context) {
  const auto action = saving ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(options.title ? options.title->c_str() : nullptr,
                                                             GTK_WINDOW(shell.window), action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (saving) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  } else {
    gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  }
  if (options.default_path && !options.default_path->empty()) {
    const std::filesystem::path path(*options.default_path);
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
      gtk_file_chooser_set_current_folder(chooser, path.c_str());
    } else {
      if (path.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
      if (saving) {
        gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
      } else if (path.is_absolute()) {
        gtk_file_chooser_set_filename(chooser, path.c_str());
      }
    }
  }
  for (const auto& filter : options.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
  auto* pending = new PendingDialog{&shell,
                                    dialog,
                                    webkit_script_message_reply_ref(reply),
                                    JSC_CONTEXT(g_object_ref(context)),
                                    !saving && options.multiple,
                                    app::lock_engagements()};
  shell.dialogs.push_back(pending);
  g_signal_connect(dialog, "response", G_CALLBACK(answer_dialog), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

gboolean receive_page_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                              gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  JSCContext* context = jsc_value_get_context(value);
  const char* page = shell.view ? webkit_web_view_get_uri(shell.view) : nullptr;
  if (!page || !app::is_app_uri(page)) {
    return_envelope(reply, context, app::error_envelope("the bridge answers only the application's own page"));
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    return_envelope(reply, context, app::error_envelope("malformed message from the page"));
    return TRUE;
  }
  GFree<char> text{jsc_value_to_string(value)};
  auto message = app::parse_page_message(text.pointer);
  // The text may carry a passphrase; the parsed message holds all that is still needed.
  if (text.pointer) keldravine::wipe(text.pointer, std::strlen(text.pointer));
  if (!message) {
    return_envelope(reply, context, app::error_envelope(message.error()));
    return TRUE;
  }
  if (message->operation == app::PageOperation::invoke) {
    const std::string answer = app::invoke_message_envelope(shell.shared.dispatch, *message);
    close_dialogs_overtaken_by_lock(shell);
    return_envelope(reply, context, answer);
    return TRUE;
  }
  if (message->operation == app::PageOperation::close) {
    return_envelope(reply, context, app::ok_envelope("null"));
    close_from_page(shell, message->dropped);
    return TRUE;
  }
  auto options = app::parse_dialog_options(message->options);
  if (!options) {
    return_envelope(reply, context, app::error_envelope(options.error()));
    return TRUE;
  }
  show_dialog(shell, message->operation == app::PageOperation::save_dialog, *options, reply, context);
  return TRUE;
}

// ----- automation (test builds only) -----

#ifdef KELDRAVINE_AUTOMATION
WebKitWebView* automation_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Shell*>(data)->view;
}

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(app::kProductName).c_str());
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_web_view), data);
}
#endif

// ----- closing: the page's pending saves first -----

// Text typed in the last seconds before a close waits on the page's save timers. The page's own
// `pagehide` flush cannot help here: its messages are cut off with the window. So a close request
// asks the page for its close, and the page makes its pending saves. It must answer that it has
// started within this long, or the window closes without them; the saves themselves have no
// bound here (a save waiting on the database answers by the store's own busy timeout).
constexpr guint kCloseWaitMs = 5000;

// Answers at once whether the page has a close to run (false on a page that has not loaded its
// script); a page that does not answer this is not answering at all.
constexpr std::string_view kAskClose =
    "const ask = window.__KELDRAVINE_CAN_CLOSE__;\n"
    "return typeof ask === \"function\" ? ask() : false;";

// Settles once the page's saves have answered, with the JSON list of those that failed. The page
// then shows what was not saved, and closes itself through a "close" message.
constexpr std::string_view kFlushPendingSaves = "return window.__KELDRAVINE_CLOSE__();";

gboolean destroy_window(gpointer data) {
  gtk_widget_destroy(static_cast<Shell*>(data)->window);
  return G_SOURCE_REMOVE;
}

void stop_close_wait(Shell& shell) {
  if (shell.closing.bound != 0) g_source_remove(shell.closing.bound);
  shell.closing.bound = 0;
}

void finish_close(Shell& shell) {
  if (shell.closing.done) return;
  shell.closing.done = true;
  stop_close_wait(shell);
  // Not from inside the web view's own callback: the view goes with the window.
  g_idle_add(destroy_window, &shell);
}

gboolean close_wait_expired(gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  shell.closing.bound = 0;
  logging::error(logging::kLib, "Closing without the page's pending saves: no answer within {} ms", kCloseWaitMs);
  finish_close(shell);
  return G_SOURCE_REMOVE;
}

// The value of a finished call into the page, or null with the failure logged.
JSCValue* page_answer(GObject* source, GAsyncResult* result, std::string_view asked) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (error) {
    logging::error(logging::kLib, "Closing without the page's pending saves: {} failed: {}", asked, error->message);
    g_error_free(error);
  }
  return value;
}

Result<std::vector<app::UnsavedEdit>> unsaved_in_answer(std::string_view text) {
  auto parsed = KEL_TRY(app::parse_page_json(text));
  return app::parse_unsaved_edits(parsed.value);
}

void pending_saves_answered(GObject* source, GAsyncResult* result, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.closing.done) return;
  JSCValue* value = page_answer(source, result, "the page's flush");
  if (!value) return finish_close(shell);
  GFree<char> text{jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr};
  g_object_unref(value);
  auto unsaved = unsaved_in_answer(text.pointer ? text.pointer : "");
  if (!unsaved) {
    logging::error(logging::kLib, "Closing: the page's answer to its flush was not understood: {}", unsaved.error());
    return finish_close(shell);
  }
  if (unsaved->empty()) return finish_close(shell);
  // The window stays: the page says what was not saved, and closes once it is, or once the user
  // chose to close without it. A later close request asks again.
  for (const auto& edit : *unsaved) {
    logging::error(logging::kLib, "Not closing: {} was not saved: {}", edit.what, edit.error);
  }
  shell.closing.asked = false;
}

void close_asked(GObject* source, GAsyncResult* result, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.closing.done) return;
  stop_close_wait(shell);
  JSCValue* value = page_answer(source, result, "asking the page to close");
  const bool can_close = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  if (!can_close) return finish_close(shell);  // no page script, so nothing typed
  webkit_web_view_call_async_javascript_function(shell.view, kFlushPendingSaves.data(),
                                                 static_cast<gssize>(kFlushPendingSaves.size()), nullptr, nullptr,
                                                 nullptr, nullptr, pending_saves_answered, &shell);
}

gboolean request_close(GtkWidget*, GdkEvent*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (!shell.view) return FALSE;  // no page yet, so nothing typed
  if (shell.closing.asked) return TRUE;  // a second request waits for the same answer
  shell.closing.asked = true;
  shell.closing.bound = g_timeout_add(kCloseWaitMs, close_wait_expired, &shell);
  webkit_web_view_call_async_javascript_function(shell.view, kAskClose.data(), static_cast<gssize>(kAskClose.size()),
                                                 nullptr, nullptr, nullptr, nullptr, close_asked, &shell);
  return TRUE;
}

// The page's own close: its saves are made, or the user chose to close without those named.
void close_from_page(Shell& shell, const std::vector<app::UnsavedEdit>& dropped) {
  for (const auto& edit : dropped) {
    logging::error(logging::kLib, "Closed without saving {}: {}", edit.what, edit.error);
  }
  finish_close(shell);
}

// ----- a page that dies -----

// The page opened again after its web process ended: it says so, since what was typed in the
// last seconds went with the process.
constexpr std::string_view kReloadedQuery = "?reloaded";

std::string page_uri(std::string_view query = {}) { return std::string(app::kOrigin) + "/" + std::string(query); }

std::string_view termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded the memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "terminated by the application";
  }
  return "unknown reason";
}

// A crash or an out-of-memory kill leaves the last frame on screen, personal values included,
// with no timer left to lock it. The back end locks as the lock command does, so the page that
// comes back opens at the lock screen (at the dashboard with the app lock off).
void web_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  logging::error(logging::kLib, "The page's web process ended ({}): the application is locked and the page reloaded",
                 termination_reason(reason));
  const json::Value no_arguments = json::Value::object();
  const auto locked = dispatch::dispatch(shell.shared.dispatch, dispatch::Call{"lock_app", &no_arguments});
  if (!locked || !locked->ok) {
    logging::error(logging::kLib, "Locking after the page's end failed: {}", locked ? locked->payload : "no lock command");
  }
  // The dialogs opened by the page that died answer nobody now.
  close_dialogs_overtaken_by_lock(shell);
  webkit_web_view_load_uri(view, page_uri(kReloadedQuery).c_str());
}

// ----- signals: the road of a close -----

// A logout, a shutdown or Ctrl+C in a terminal asks as the window manager's close button does,
// so the page's pending saves are made before the process ends. Before the page exists nothing
// can be pending, and the process simply ends.
gboolean close_at_signal(gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.view) {
    gtk_window_close(GTK_WINDOW(shell.window));
  } else {
    g_application_quit(G_APPLICATION(shell.application));
  }
  return G_SOURCE_CONTINUE;
}

void close_at_signals(Shell& shell) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(number, close_at_signal, &shell);
}

// ----- one window per data folder -----

// The desktop's single instance works per application id, and a session may well run Keldravine
// on several data folders (the tests do): the usual folder has the packaged identifier, any other
// one an id made from its path, so that only starts on the same folder meet.
std::string application_id(const app::Environment& environment, const std::filesystem::path& folder) {
  const std::string packaged(app::kIdentifier);
  std::error_code ignored;
  const auto canonical = std::filesystem::weakly_canonical(folder, ignored);
  const auto usual = app::resolve_data_dir(app::Environment{std::nullopt, environment.home});
  if (usual && std::filesystem::weakly_canonical(*usual, ignored) == canonical) return packaged;
  GFree<char> digest{g_compute_checksum_for_string(G_CHECKSUM_SHA256, canonical.c_str(), -1)};
  return packaged + ".folder_" + std::string(digest.pointer).substr(0, 32);
}

// Another process holds the folder. In this desktop session it answers on the bus under the same
// id: it is asked to bring its window to the front, and this start ends there (status 0).
// Otherwise (another session, no bus) the start goes no further. A plain GApplication asks, so
// that nothing of GTK's own start (its portals) runs for a start that shows no window.
[[noreturn]] void hand_over_or_refuse(const std::string& id, const std::filesystem::path& folder, char* program) {
  GApplication* probe = g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  GError* error = nullptr;
  if (!g_application_register(probe, nullptr, &error)) {
    logging::warn(logging::kLib, "Could not reach the running window: {}", error->message);
    g_error_free(error);
  } else if (g_application_get_is_remote(probe)) {
    char* arguments[] = {program, nullptr};
    std::exit(g_application_run(probe, 1, arguments));  // sends the activation and waits until it is out
  }
  app::report_already_running(folder);
  std::exit(app::kAlreadyRunningStatus);
}

// ----- the window -----

void create_window(Shell& shell) {
  const auto& config = shell.config.window;
  shell.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(shell.window);
  gtk_window_set_title(window, std::string(config.title).c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  GdkGeometry geometry{};
  geometry.min_width = config.min_width;
  geometry.min_height = config.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  const auto icon_pixels = app::window_icon_rgba();
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(icon_pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, app::kIconSize,
                                             app::kIconSize, app::kIconSize * 4, nullptr, nullptr);
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
  g_signal_connect(shell.window, "delete-event", G_CALLBACK(request_close), &shell);
  // The application runs while it has a window: the window's end is the process's.
  gtk_application_add_window(shell.application, window);
  gtk_widget_show(shell.window);
}

// Built only after the set-up hook: WebKit creates its storage directories on its own, and the
// hook must be the first to create the application's directory (and to fail on it).
void create_web_view(Shell& shell) {
  const auto data_dir = (shell.shared.data_dir / "webview").string();
  const auto cache_dir = (shell.shared.data_dir / "webview-cache").string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);

  const std::string scheme(app::kScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer_scheme_request, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
#ifdef KELDRAVINE_AUTOMATION
  if (shell.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(automation_started), &shell);
  }
#endif

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "keldravine", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::keldravine", G_CALLBACK(receive_page_message),
                   &shell);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#else
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif

  shell.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, "is-controlled-by-automation",
                                            shell.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);
  g_signal_connect(shell.view, "decide-policy", G_CALLBACK(decide_policy), &shell);
  g_signal_connect(shell.view, "web-process-terminated", G_CALLBACK(web_process_ended), &shell);
  gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
  gtk_widget_show(GTK_WIDGET(shell.view));
  // The view comes after the window was shown, so GTK gave the window's focus to no child: without
  // this, keys go nowhere until the user clicks into the page, and the page's own autofocus fails.
  gtk_widget_grab_focus(GTK_WIDGET(shell.view));
  webkit_web_view_load_uri(shell.view, page_uri().c_str());
}

// The loop's ready event: the window first, then the set-up hook, then the page. A second start
// in this session lands here in the running process, which brings its window to the front.
void activate(GApplication*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.window) {
    logging::info(logging::kLib, "Another start on this data folder: the window comes to the front");
    gtk_window_present(GTK_WINDOW(shell.window));
    return;
  }
  create_window(shell);
  if (auto hooked = app::run_setup_hook(app::Environment::from_process(), shell.shared); !hooked) {
    fail_start(app::setup_failure_message(hooked.error()));
  }
  // A first start finds no folder to lock until the hook has made it.
  if (!shell.folder_lock.held()) {
    shell.folder_lock = app::FolderLock::take(shell.shared.data_dir);
    if (shell.folder_lock.taken()) {
      app::report_already_running(shell.shared.data_dir);
      std::exit(app::kAlreadyRunningStatus);
    }
  }
  create_web_view(shell);
}

// Either variable makes WebKit serve the page to any local process that connects, without asking,
// and through the page every command. The test build keeps them: WebDriver drives its window
// through that server.
void drop_inspector_servers() {
#ifndef KELDRAVINE_AUTOMATION
  for (const char* name : {"WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER"}) ::unsetenv(name);
#endif
}

}  // namespace

int run(int argc, char** argv) {
  // Before anything of WebKit exists, and so before any process of its is started with them.
  drop_inspector_servers();
  app::start_logging();
  Shell shell;
  shell.config = app::packaged_config(embedded_frontend(), packaging::packaged_icons());
  if (!gtk_init_check(&argc, &argv)) {
    const char* display = std::getenv("DISPLAY");
    fail_start(std::string("running the application failed: cannot open display: ") + (display ? display : ""));
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
#ifdef KELDRAVINE_AUTOMATION
    if (argument == "--automation") {
      shell.automation = true;
      continue;
    }
#endif
    fail_start("running the application failed: unknown argument " + std::string(argument));
  }

  // Before any window: a start on a folder that another process holds shows none.
  const auto environment = app::Environment::from_process();
  auto folder = app::resolve_data_dir(environment);
  if (folder) shell.folder_lock = app::FolderLock::take(*folder);
  // Without a folder the set-up hook fails on its own words, whatever else runs in the session.
  const std::string id = folder ? application_id(environment, *folder) : std::string(app::kIdentifier);
  if (shell.folder_lock.taken()) hand_over_or_refuse(id, *folder, argv[0]);
  GtkApplication* application =
      gtk_application_new(id.c_str(), folder ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE);
  shell.application = application;
  g_signal_connect(application, "activate", G_CALLBACK(activate), &shell);
  close_at_signals(shell);
  // The arguments were read above; the application is handed none to open.
  char* program[] = {argv[0], nullptr};
  const int status = g_application_run(G_APPLICATION(application), 1, program);
  g_object_unref(application);
  return status;
}

}  // namespace keldravine::shell
