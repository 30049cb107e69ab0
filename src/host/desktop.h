// What the control window asks of the desktop beyond its own widgets: modal message boxes, the
// default browser and the notification area. The program uses SystemDesktop(); tests put
// recorders in its place, so that no modal box waits for a click and no browser opens.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace kivo {

enum class MessageKind {
  Error,    // stop icon
  Warning,  // warning icon
};

struct DesktopHooks {
  // Shows a modal box with `text`, titled `title`, with a single OK button, and returns when the
  // operator has closed it.
  std::function<void(MessageKind kind, const QString& title, const QString& text)> showMessage;
  // Asks the desktop to open `address` with its default program. Failures are not reported.
  std::function<void(const QUrl& address)> openUrl;
  // Whether the desktop has a notification area to hold the tray icon just now.
  std::function<bool()> isSystemTrayAvailable;
};

// The real desktop: QMessageBox, QDesktopServices, QSystemTrayIcon.
DesktopHooks SystemDesktop();

}  // namespace kivo
