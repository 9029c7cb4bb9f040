// The window's full screen for real: the window module shows a small page on
// a private X server; a key delivered through GDK (a user gesture, which the
// page's full-screen request needs) makes the page ask for full screen, and
// the GTK window must follow; leaving full screen from the page, with Escape
// or from the window's side must reach both.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "desktop.h"
#include "platform/shell.h"

namespace tav {
namespace {

using gtktest::Desktop;
using gtktest::Scratch;

// Each key the page is given asks for one thing; every change of full
// screen the page sees is counted into its title ("2 on").
constexpr const char* kPage = R"(<!doctype html>
<html><body style="margin:0;height:100vh">
<script>
let changes = 0;
const say = (text) => { document.title = text; };
document.addEventListener("fullscreenchange", () => {
  changes += 1;
  say(changes + (document.fullscreenElement ? " on" : " off"));
});
document.addEventListener("fullscreenerror", () => say("refused"));
addEventListener("keydown", (e) => {
  if (e.key === "f") document.documentElement.requestFullscreen().catch(() => say("refused"));
  if (e.key === "x") document.exitFullscreen();
});
say("ready");
</script></body></html>)";

GtkWidget* main_window() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* w = toplevels; w && !found; w = w->next)
    if (gtk_widget_get_name(GTK_WIDGET(w->data)) == std::string("main")) found = GTK_WIDGET(w->data);
  g_list_free(toplevels);
  return found;
}

std::string page_title() {
  GtkWidget* window = main_window();
  GtkWidget* view = window ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
  if (!view) return "";
  char* title = nullptr;
  g_object_get(view, "title", &title, nullptr);
  std::string out = title ? title : "";
  g_free(title);
  return out;
}

bool window_full_screen() {
  GtkWidget* window = main_window();
  GdkWindow* gdk = window ? gtk_widget_get_window(window) : nullptr;
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
}

// Presses and releases `keyval` on the window, as the keyboard would: the
// events go through GTK's own dispatch to the focused web view.
void press(guint keyval) {
  GtkWidget* window = main_window();
  GdkWindow* gdk = gtk_widget_get_window(window);
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkKeymapKey* keys = nullptr;
  gint n_keys = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n_keys);
  guint16 code = n_keys > 0 ? guint16(keys[0].keycode) : 0;
  g_free(keys);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gdk));
    event->key.send_event = FALSE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.hardware_keycode = code;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

// Steps run in order on the window's main loop: each waits (polled) until
// `ready` holds, then runs `then`. A step that does not get ready in time
// ends the walk, naming it.
struct Step {
  std::string waiting_for;
  std::function<bool()> ready;
  std::function<void()> then = [] {};
};

struct Walk {
  std::vector<Step> steps;
  size_t at = 0;
  gint64 since = 0;
  std::string stuck;  // the step that timed out, with what was seen

  static gboolean tick(gpointer data) {
    auto* self = static_cast<Walk*>(data);
    gint64 now = g_get_monotonic_time();
    if (self->at == self->steps.size()) return self->close();
    Step& step = self->steps[self->at];
    if (step.ready()) {
      step.then();
      ++self->at;
      self->since = now;
      return G_SOURCE_CONTINUE;
    }
    if (now - self->since > 20 * G_USEC_PER_SEC) {
      self->stuck = step.waiting_for + " (title \"" + page_title() + "\", window " +
                    (window_full_screen() ? "full screen" : "not full screen") + ")";
      return self->close();
    }
    return G_SOURCE_CONTINUE;
  }

  gboolean close() {
    if (GtkWidget* window = main_window()) gtk_widget_destroy(window);
    return G_SOURCE_REMOVE;
  }
};

TEST(GtkFullscreen, PageAndWindowGoFullScreenTogether) {
  Desktop desktop;
  ASSERT_TRUE(desktop.start()) << "needs Xvfb and dbus-daemon (scripts/setup installs them)";
  ASSERT_TRUE(desktop.start_window_manager()) << "needs evilwm (scripts/setup installs it)";
  Scratch tmp;
  { std::ofstream(tmp / "page.html") << kPage; }
  char* uri = g_filename_to_uri((tmp / "page.html").c_str(), nullptr, nullptr);
  int argc = 0;
  char** argv = nullptr;
  ASSERT_TRUE(platform::shell_available(&argc, &argv));

  Walk walk;
  walk.steps = {
      {"the page", [] { return page_title() == "ready"; }, [] { press(GDK_KEY_f); }},
      {"the page in full screen", [] { return page_title() == "1 on"; }},
      {"the window in full screen", [] { return window_full_screen(); }, [] { press(GDK_KEY_x); }},
      {"the page out of full screen", [] { return page_title() == "2 off"; }},
      {"the window out of full screen", [] { return !window_full_screen(); }, [] { press(GDK_KEY_f); }},
      {"full screen again", [] { return page_title() == "3 on" && window_full_screen(); },
       [] { press(GDK_KEY_Escape); }},
      {"Escape leaving it", [] { return page_title() == "4 off" && !window_full_screen(); },
       [] { press(GDK_KEY_f); }},
      {"full screen a third time", [] { return page_title() == "5 on" && window_full_screen(); },
       [] { gtk_window_unfullscreen(GTK_WINDOW(main_window())); }},
      {"the window's own leaving reaching the page",
       [] { return page_title() == "6 off" && !window_full_screen(); }},
  };
  walk.since = g_get_monotonic_time();
  g_timeout_add(20, Walk::tick, &walk);
  platform::run_shell(uri);
  g_free(uri);
  EXPECT_EQ(walk.stuck, "") << "stuck waiting for it";
  EXPECT_EQ(walk.at, walk.steps.size());
}

}  // namespace
}  // namespace tav
