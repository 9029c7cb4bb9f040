// The GTK + WebKitGTK window, built as a module of its own that the core
// loads only in desktop mode, so browser mode never maps the toolkit.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// Work handed from a command worker to the GTK main thread; the worker
// waits until it is answered, or until the main loop has ended.
struct MainTask {
  std::function<void(std::shared_ptr<MainTask>)> start;  // on the main thread
  int result = 0;                                         // 0: cancelled
  std::string path;
  bool done = false;  // guarded by g_tasks
};

std::mutex g_tasks;
std::condition_variable g_answered;
bool g_closed = false;                      // guarded by g_tasks
std::shared_ptr<MainTask> g_current;        // guarded by g_tasks
GtkWindow* g_window = nullptr;              // main thread only

void finish(const std::shared_ptr<MainTask>& task, int result, std::string path = {}) {
  std::lock_guard<std::mutex> l(g_tasks);
  if (task->done) return;
  task->result = result;
  task->path = std::move(path);
  task->done = true;
  if (g_current == task) g_current.reset();
  g_answered.notify_all();
}

// Runs `task` on the main thread and waits for its answer; once the window
// has closed every task answers 0 at once.
int run_on_main(const std::shared_ptr<MainTask>& task) {
  std::unique_lock<std::mutex> l(g_tasks);
  if (g_closed) return 0;
  g_current = task;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* held = static_cast<std::shared_ptr<MainTask>*>(data);
        (*held)->start(*held);
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<MainTask>(task),
      [](gpointer data) { delete static_cast<std::shared_ptr<MainTask>*>(data); });
  g_answered.wait(l, [&] { return task->done; });
  return task->result;
}

// The main loop has ended: the open dialog, if any, answers as cancelled.
void close_tasks() {
  std::lock_guard<std::mutex> l(g_tasks);
  g_closed = true;
  if (g_current) {
    g_current->done = true;
    g_current->result = 0;
    g_current.reset();
  }
  g_answered.notify_all();
}

void on_pick_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* held = static_cast<std::shared_ptr<MainTask>*>(data);
  int result = 0;
  std::string path;
  if (response == GTK_RESPONSE_ACCEPT) {
    GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
    char* local = file ? g_file_get_path(file) : nullptr;
    // A choice with no local path (another URI scheme) is answered as such.
    result = local ? 1 : 2;
    if (local) path = local;
    g_free(local);
    if (file) g_object_unref(file);
  }
  finish(*held, result, std::move(path));
  delete held;
  g_object_unref(dialog);
}

}  // namespace

// Shows a native open (save = 0) or save dialog with one filter, modal over
// the window, and blocks the calling worker until it is answered: 0 when
// cancelled or the window has closed, 1 with a local path given to `take`,
// 2 for a choice that has no local path. Call from any thread but the main one.
extern "C" int tavella_shell_pick(int save, const char* filter_name, const char* const* globs,
                                  int n_globs, const char* current_name,
                                  void (*take)(void*, const char*), void* ctx) {
  auto task = std::make_shared<MainTask>();
  std::string name = filter_name;
  std::vector<std::string> patterns(globs, globs + n_globs);
  std::string suggested = current_name ? current_name : "";
  task->start = [=](std::shared_ptr<MainTask> self) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        save ? "Lưu tệp" : "Mở tệp", g_window,
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, save ? "_Lưu" : "_Mở",
        "_Huỷ");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name.c_str());
    for (const std::string& glob : patterns) gtk_file_filter_add_pattern(filter, glob.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (save) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      gtk_file_chooser_set_current_name(chooser, suggested.c_str());
    }
    g_signal_connect(dialog, "response", G_CALLBACK(on_pick_response),
                     new std::shared_ptr<MainTask>(std::move(self)));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  };
  int result = run_on_main(task);
  if (result == 1) take(ctx, task->path.c_str());
  return result;
}

// Asks, modal over the window, whether the existing file `name` may be
// replaced; 1 when the user agrees. Same threading as tavella_shell_pick.
extern "C" int tavella_shell_confirm_replace(const char* name) {
  auto task = std::make_shared<MainTask>();
  std::string shown = name;
  task->start = [shown](std::shared_ptr<MainTask> self) {
    GtkWidget* ask = gtk_message_dialog_new(g_window, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                            GTK_BUTTONS_NONE, "Tệp “%s” đã có. Thay thế tệp này?",
                                            shown.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(ask), "_Huỷ", GTK_RESPONSE_CANCEL, "_Thay thế",
                           GTK_RESPONSE_ACCEPT, nullptr);
    int answer = gtk_dialog_run(GTK_DIALOG(ask));
    gtk_widget_destroy(ask);
    finish(self, answer == GTK_RESPONSE_ACCEPT ? 1 : 0);
  };
  return run_on_main(task);
}

extern "C" bool tavella_shell_available(int* argc, char*** argv) {
  return gtk_init_check(argc, argv);
}

extern "C" void tavella_shell_run(const char* url) {
  Window w;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::tavella", G_CALLBACK(on_script_message), &w);
  webkit_user_content_manager_register_script_message_handler(content, "tavella");

  w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_window = GTK_WINDOW(w.window);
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
  // Presenting asks for full screen; the view's default handlers then make
  // this window full screen, and un-fullscreening the window (by the window
  // manager, say) leaves the page's full screen, which ends presenting.
  webkit_settings_set_enable_fullscreen(settings, TRUE);
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));

  g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete), &w);
  g_signal_connect(w.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(w.view, url);
  gtk_widget_show_all(w.window);
  gtk_main();
  g_window = nullptr;
  close_tasks();
}
