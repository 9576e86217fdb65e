#include "gtk_platform.hpp"

#include <memory>
#include <system_error>

#include "save_export.hpp"

namespace korvanta::host {
namespace {

std::optional<std::filesystem::path> pathOrNothing(const char* p) {
  if (!p || !*p) return std::nullopt;
  return std::filesystem::path(p);
}

// Windows matches file types without regard to case; GTK 3 patterns are case-sensitive, so
// "*.rtz" becomes "*.[rR][tT][zZ]". "*.*" means every file, also those without a dot.
std::string filterPattern(const std::string& pattern) {
  if (pattern == "*.*") return "*";
  std::string out;
  for (char c : pattern) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter) {
      if (c == '[' || c == ']' || c == '?' || c == '\\') out += '\\';
      out += c;
      continue;
    }
    const char lower = static_cast<char>(c | 0x20);
    out += '[';
    out += lower;
    out += static_cast<char>(lower - 'a' + 'A');
    out += ']';
  }
  return out;
}

bool confirmReplace(GtkWindow* owner, const std::filesystem::path& path) {
  GtkWidget* ask = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                          "A file named “%s” already exists. Do you want to replace it?",
                                          path.filename().c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(ask), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace", GTK_RESPONSE_ACCEPT, nullptr);
  const int response = gtk_dialog_run(GTK_DIALOG(ask));
  gtk_widget_destroy(ask);
  return response == GTK_RESPONSE_ACCEPT;
}

}  // namespace

std::optional<std::filesystem::path> XdgAppDirs::settingsRoot() const {
  return pathOrNothing(g_get_user_config_dir());
}
std::optional<std::filesystem::path> XdgAppDirs::downloads() const {
  return pathOrNothing(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD));
}
std::optional<std::filesystem::path> XdgAppDirs::documents() const {
  return pathOrNothing(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS));
}
std::optional<std::filesystem::path> XdgAppDirs::home() const { return pathOrNothing(g_get_home_dir()); }

SaveDialogAnswer GtkSaveDialog::ask(const SaveDialogRequest& request) {
  std::unique_ptr<GtkFileChooserNative, decltype(&g_object_unref)> dialog(
      gtk_file_chooser_native_new("Save As", owner_, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel"),
      &g_object_unref);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, request.confirmOverwrite);
  for (const FileType& type : request.types) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, type.label.c_str());
    gtk_file_filter_add_pattern(filter, filterPattern(type.pattern).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the filter
  }
  gtk_file_chooser_set_current_folder(chooser, request.folder.c_str());
  gtk_file_chooser_set_current_name(chooser, request.fileName.c_str());

  for (;;) {
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT) {
      return {SaveDialogAnswer::Kind::Cancelled, {}, {}};
    }
    std::unique_ptr<char, decltype(&g_free)> chosen(gtk_file_chooser_get_filename(chooser), &g_free);
    if (!chosen) return {SaveDialogAnswer::Kind::Failed, {}, "the chosen place is not a folder on this PC"};
    const std::filesystem::path typed(chosen.get());
    // GTK has no default extension: it is added here, and a file it would replace is
    // confirmed here, since the chooser only checked the name as typed.
    const std::filesystem::path path = withDefaultExtension(typed, request.defaultExtension);
    std::error_code ec;
    if (path == typed || !request.confirmOverwrite || !std::filesystem::exists(path, ec) ||
        confirmReplace(owner_, path)) {
      return {SaveDialogAnswer::Kind::Chosen, path, {}};
    }
    gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
  }
}

bool DesktopUrlOpener::open(const std::string& url) {
  GError* error = nullptr;
  const gboolean ok = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
  if (error) g_error_free(error);
  return ok;
}

}  // namespace korvanta::host
