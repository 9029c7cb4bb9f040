// The window's file dialogs for real, on a private X server (Xvfb) and a
// private session bus, through the desktop portal (GTK_USE_PORTAL=1): this
// test serves org.freedesktop.portal.FileChooser itself with GDBus and
// checks what GTK sends (the filter's any-case globs, the suggested name)
// and what comes back from each answer; and GTK's own dialog, answered from
// the test's main loop. Xvfb and dbus-daemon come with the
// project's setup: without them the test fails.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "desktop.h"
#include "platform/dialogs.h"
#include "platform/shell.h"

namespace tav {
namespace {

namespace fs = std::filesystem;
using gtktest::Desktop;
using gtktest::Scratch;
using platform::DialogChoice;
using Kind = DialogChoice::Kind;

// org.freedesktop.portal.FileChooser on its own connection and thread:
// records each call and answers it with the prepared response.
class FakePortal {
 public:
  struct Answer {
    guint32 response = 0;  // 0 chosen, 1 cancelled
    std::vector<std::string> uris;
  };

  explicit FakePortal(const std::string& address) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this, address] {
      g_main_context_push_thread_default(context_);
      conn_ = g_dbus_connection_new_for_address_sync(
          address.c_str(),
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      static const char* kXml =
          "<node><interface name='org.freedesktop.portal.FileChooser'>"
          "<method name='OpenFile'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
          "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
          "<method name='SaveFile'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
          "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
          "<property name='version' type='u' access='read'/></interface></node>";
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
      static const GDBusInterfaceVTable vtable = {on_call, on_property, nullptr, {}};
      g_dbus_connection_register_object(conn_, "/org/freedesktop/portal/desktop", info->interfaces[0], &vtable,
                                        this, nullptr, nullptr);
      g_dbus_node_info_unref(info);
      GVariant* owned = g_dbus_connection_call_sync(
          conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (owned) g_variant_unref(owned);
      ready_ = true;
      g_main_loop_run(loop_);
      g_object_unref(conn_);
    });
    while (!ready_) std::this_thread::yield();
  }
  ~FakePortal() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  void prepare(Answer a) {
    std::lock_guard<std::mutex> l(mutex_);
    answer_ = std::move(a);
  }
  // "OpenFile filter=Trình chiếu:*.[pP][pP][tT][xX],*.[kK][eE][yY] name=…" per call.
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> l(mutex_);
    return calls_;
  }

 private:
  static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GError**, gpointer) {
    return g_variant_new_uint32(3);
  }

  static void on_call(GDBusConnection* conn, const char* sender, const char*, const char*, const char* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakePortal*>(data);
    const char *parent, *title;
    GVariant* options;
    g_variant_get(params, "(&s&s@a{sv})", &parent, &title, &options);
    std::string call = method;
    const char* token = "t";
    g_variant_lookup(options, "handle_token", "&s", &token);
    GVariant* filters = g_variant_lookup_value(options, "filters", G_VARIANT_TYPE("a(sa(us))"));
    if (filters) {
      GVariantIter it;
      g_variant_iter_init(&it, filters);
      const char* name;
      GVariantIter* globs;
      while (g_variant_iter_next(&it, "(&sa(us))", &name, &globs)) {
        call += std::string(" filter=") + name + ":";
        guint32 type;
        const char* glob;
        bool first = true;
        while (g_variant_iter_next(globs, "(u&s)", &type, &glob)) {
          call += (first ? "" : ",") + std::string(glob);
          first = false;
        }
        g_variant_iter_free(globs);
      }
      g_variant_unref(filters);
    }
    const char* current_name = nullptr;
    if (g_variant_lookup(options, "current_name", "&s", &current_name)) call += std::string(" name=") + current_name;
    std::string who = sender + 1;  // ":1.5" → "1_5"
    for (char& c : who)
      if (c == '.') c = '_';
    std::string handle = "/org/freedesktop/portal/desktop/request/" + who + "/" + token;
    g_variant_unref(options);
    Answer answer;
    {
      std::lock_guard<std::mutex> l(self->mutex_);
      self->calls_.push_back(call);
      answer = self->answer_;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
    if (!answer.uris.empty()) {
      GVariantBuilder uris;
      g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
      for (const std::string& u : answer.uris) g_variant_builder_add(&uris, "s", u.c_str());
      g_variant_builder_add(&results, "{sv}", "uris", g_variant_builder_end(&uris));
    }
    g_dbus_connection_emit_signal(conn, sender, handle.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(ua{sv})", answer.response, &results), nullptr);
  }

  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* conn_ = nullptr;
  std::thread thread_;
  std::atomic<bool> ready_{false};
  std::mutex mutex_;
  Answer answer_;
  std::vector<std::string> calls_;
};

const platform::FileFilter kPresentation{"Trình chiếu", {"pptx", "key"}};
const platform::FileFilter kBackup{"Sao lưu Tavella", {"tavellabackup"}};

std::string shown(const Result<DialogChoice>& c) {
  if (!c) return c.error().text();
  switch (c->kind) {
    case Kind::cancelled: return "cancelled";
    case Kind::not_a_path: return "not a path";
    case Kind::path: return c->path.string();
  }
  return "";
}

// Runs `picks` on a worker while the window's main loop runs here, then
// closes the window; returns what a pick made after the close answered.
std::string with_window(const std::function<void()>& picks) {
  int argc = 0;
  char** argv = nullptr;
  EXPECT_TRUE(platform::shell_available(&argc, &argv));
  std::thread worker([&] {
    picks();
    g_idle_add([](gpointer) -> gboolean {
      for (GList* w = gtk_window_list_toplevels(); w; w = w->next)
        if (gtk_widget_get_name(GTK_WIDGET(w->data)) == std::string("main")) gtk_widget_destroy(GTK_WIDGET(w->data));
      return G_SOURCE_REMOVE;
    }, nullptr);
  });
  platform::run_shell("about:blank");
  worker.join();
  return shown(platform::shell_dialogs().open(kPresentation));
}

TEST(GtkDialogs, ThroughTheDesktopPortal) {
  Desktop desktop;
  ASSERT_TRUE(desktop.start()) << "needs Xvfb and dbus-daemon (scripts/setup installs them)";
  setenv("GTK_USE_PORTAL", "1", 1);
  FakePortal portal(desktop.bus());
  Scratch tmp;
  auto uri = [](const fs::path& p) {
    char* u = g_filename_to_uri(p.c_str(), nullptr, nullptr);
    std::string out = u;
    g_free(u);
    return out;
  };

  std::string after_close = with_window([&] {
    auto& dialogs = platform::shell_dialogs();
    portal.prepare({0, {uri(tmp / "BAI GIANG.PPTX")}});
    EXPECT_EQ(shown(dialogs.open(kPresentation)), (tmp / "BAI GIANG.PPTX").string());
    portal.prepare({1, {}});
    EXPECT_EQ(shown(dialogs.open(kPresentation)), "cancelled");
    portal.prepare({0, {"https://example.invalid/bai.pptx"}});
    EXPECT_EQ(shown(dialogs.open(kPresentation)), "not a path");
    // A typed name without the extension gets it, and as that names a new
    // file nothing is asked.
    portal.prepare({0, {uri(tmp / "Bài mới")}});
    EXPECT_EQ(shown(dialogs.save(kBackup, "Tavella-2025-05-01.tavellabackup")),
              (tmp / "Bài mới.tavellabackup").string());
  });
  EXPECT_EQ(after_close, "cancelled");
  auto calls = portal.calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], "OpenFile filter=Trình chiếu:*.[pP][pP][tT][xX],*.[kK][eE][yY]");
  EXPECT_EQ(calls[3],
            "SaveFile filter=Sao lưu Tavella:*.[tT][aA][vV][eE][lL][lL][aA][bB][aA][cC][kK][uU][pP] "
            "name=Tavella-2025-05-01.tavellabackup");
}

// Answers GTK's own file dialog from the main loop: once a chooser is shown,
// points it at `path` (an open: the file to select; a save: the folder and
// typed name), and accepts once the chooser reads that path back (selecting
// a file waits for its folder to load).
struct OwnDialogAnswer {
  fs::path path;
  bool save = false;
  bool pointed = false;

  static gboolean tick(gpointer data) {
    auto* self = static_cast<OwnDialogAnswer*>(data);
    for (GList* w = gtk_window_list_toplevels(); w; w = w->next) {
      if (!GTK_IS_FILE_CHOOSER_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(w->data);
      if (!self->pointed) {
        if (self->save) {
          gtk_file_chooser_set_current_folder(chooser, self->path.parent_path().c_str());
          gtk_file_chooser_set_current_name(chooser, self->path.filename().c_str());
        } else {
          gtk_file_chooser_select_filename(chooser, self->path.c_str());
        }
        self->pointed = true;
        return G_SOURCE_CONTINUE;
      }
      char* now = gtk_file_chooser_get_filename(chooser);
      bool ready = now && fs::path(now).filename() == self->path.filename();
      g_free(now);
      if (!ready) return G_SOURCE_CONTINUE;
      gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_ACCEPT);
      self->pointed = false;
      return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
  }
};

// GTK reads GTK_USE_PORTAL once per process: like every test here, this one
// runs in a process of its own (as ctest runs them).
TEST(GtkDialogs, GtksOwnDialogAnsweredInProcess) {
  Desktop desktop;
  ASSERT_TRUE(desktop.start()) << "needs Xvfb and dbus-daemon (scripts/setup installs them)";
  unsetenv("GTK_USE_PORTAL");
  Scratch tmp;
  { std::ofstream(tmp / "BAI GIANG.PPTX") << "deck"; }

  with_window([&] {
    auto& dialogs = platform::shell_dialogs();
    OwnDialogAnswer open{tmp / "BAI GIANG.PPTX"};
    g_timeout_add(50, OwnDialogAnswer::tick, &open);
    EXPECT_EQ(shown(dialogs.open(kPresentation)), (tmp / "BAI GIANG.PPTX").string());
    // A typed name without the extension gets it.
    OwnDialogAnswer save{tmp / "Bài mới", true};
    g_timeout_add(50, OwnDialogAnswer::tick, &save);
    EXPECT_EQ(shown(dialogs.save(kBackup, "Tavella-2025-05-01.tavellabackup")),
              (tmp / "Bài mới.tavellabackup").string());
  });
}

}  // namespace
}  // namespace tav
