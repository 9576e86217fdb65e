// The platform seams on Linux: XDG folders through GLib, the GTK file chooser, the desktop's
// default handler for addresses.
#pragma once

#include <gtk/gtk.h>

#include "platform.hpp"

namespace korvanta::host {

class XdgAppDirs final : public AppDirs {
 public:
  std::optional<std::filesystem::path> settingsRoot() const override;
  std::optional<std::filesystem::path> downloads() const override;
  std::optional<std::filesystem::path> documents() const override;
  std::optional<std::filesystem::path> home() const override;
};

class GtkSaveDialog final : public SaveDialog {
 public:
  explicit GtkSaveDialog(GtkWindow* owner) : owner_(owner) {}
  SaveDialogAnswer ask(const SaveDialogRequest& request) override;

 private:
  GtkWindow* owner_;
};

class DesktopUrlOpener final : public UrlOpener {
 public:
  bool open(const std::string& url) override;
};

}  // namespace korvanta::host
