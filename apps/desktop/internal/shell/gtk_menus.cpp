// The window's menu bar.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk_state.hpp"

namespace quillmere::shell::gtk {
namespace {

// The Edit menu's commands are the web view's editing commands. Their
// shortcuts are shown but not bound: the web view has the same keys itself,
// and binding them here would take them from the page, whose editor answers
// them in its own way.
struct EditCommand {
  const char* label;  // null for a separator
  const char* command;
  guint key;
  GdkModifierType mods;
};

constexpr auto kCtrl = GDK_CONTROL_MASK;
constexpr auto kCtrlShift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

constexpr EditCommand kEditCommands[] = {
    {"Undo", WEBKIT_EDITING_COMMAND_UNDO, GDK_KEY_z, kCtrl},
    {"Redo", WEBKIT_EDITING_COMMAND_REDO, GDK_KEY_z, kCtrlShift},
    {nullptr, nullptr, 0, GdkModifierType{}},
    {"Cut", WEBKIT_EDITING_COMMAND_CUT, GDK_KEY_x, kCtrl},
    {"Copy", WEBKIT_EDITING_COMMAND_COPY, GDK_KEY_c, kCtrl},
    {"Paste", WEBKIT_EDITING_COMMAND_PASTE, GDK_KEY_v, kCtrl},
    {"Select All", WEBKIT_EDITING_COMMAND_SELECT_ALL, GDK_KEY_a, kCtrl},
};

void onQuitItem(GtkMenuItem*, gpointer data) { requestQuit(*static_cast<State*>(data)); }

void onEditItem(GtkMenuItem* item, gpointer data) {
  auto& state = *static_cast<State*>(data);
  const auto* command = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "command"));
  if (state.view != nullptr) webkit_web_view_execute_editing_command(state.view, command);
}

void onMinimizeItem(GtkMenuItem*, gpointer data) {
  auto& state = *static_cast<State*>(data);
  if (state.window != nullptr) gtk_window_iconify(GTK_WINDOW(state.window));
}

// A menu of the bar; labels carry no mnemonics, so Alt keys stay the page's.
GtkWidget* addMenu(GtkWidget* bar, const char* label) {
  GtkWidget* top = gtk_menu_item_new_with_label(label);
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  return menu;
}

// An item that shows the shortcut, if any, without binding it.
GtkWidget* addItem(GtkWidget* menu, const char* label, guint key, GdkModifierType mods, GCallback onActivate,
                   State& state) {
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  if (key != 0) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key, mods);
  g_signal_connect(item, "activate", onActivate, &state);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

}  // namespace

GtkWidget* makeMenuBar(State& state) {
  GtkWidget* bar = gtk_menu_bar_new();
  GtkWidget* app = addMenu(bar, state.options.title.c_str());
  addItem(app, "Quit", GDK_KEY_q, kCtrl, G_CALLBACK(onQuitItem), state);

  GtkWidget* edit = addMenu(bar, "Edit");
  for (const EditCommand& c : kEditCommands) {
    if (c.label == nullptr) {
      gtk_menu_shell_append(GTK_MENU_SHELL(edit), gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget* item = addItem(edit, c.label, c.key, c.mods, G_CALLBACK(onEditItem), state);
    g_object_set_data(G_OBJECT(item), "command", const_cast<char*>(c.command));
  }

  GtkWidget* window = addMenu(bar, "Window");
  addItem(window, "Minimize", 0, GdkModifierType{}, G_CALLBACK(onMinimizeItem), state);
  return bar;
}

}  // namespace quillmere::shell::gtk
