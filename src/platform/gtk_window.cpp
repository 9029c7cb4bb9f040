// The GTK + WebKitGTK window, built as a module of its own that the core
// loads only in desktop mode, so browser mode never maps the toolkit.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>


namespace {

struct Window {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool close_requested = false;
};

constexpr const char* kFlushScript =
    "window.dispatchEvent(new CustomEvent('app://flush-request', {detail: null}));";

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  if (w->close_requested) return FALSE;
  w->close_requested = true;
  webkit_web_view_evaluate_javascript(w->view, kFlushScript, -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
  return TRUE;
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* w = static_cast<Window*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  if (g_strcmp0(text, "close") == 0) gtk_widget_destroy(w->window);
  g_free(text);
}

}  // namespace

extern "C" bool tavella_shell_available(int* argc, char*** argv) {
  return gtk_init_check(argc, argv);
}

extern "C" void tavella_shell_run(const char* url) {
  Window w;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::tavella", G_CALLBACK(on_script_message), &w);
  webkit_user_content_manager_register_script_message_handler(content, "tavella");

  w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(w.window, "main");
  gtk_window_set_title(GTK_WINDOW(w.window), "Tavella");
  gtk_window_set_default_size(GTK_WINDOW(w.window), 1440, 900);
  GdkGeometry limits{};
  limits.min_width = 1024;
  limits.min_height = 680;
  gtk_window_set_geometry_hints(GTK_WINDOW(w.window), nullptr, &limits, GDK_HINT_MIN_SIZE);

  w.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  WebKitSettings* settings = webkit_web_view_get_settings(w.view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));

  g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete), &w);
  g_signal_connect(w.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(w.view, url);
  gtk_widget_show_all(w.window);
  gtk_main();
}
