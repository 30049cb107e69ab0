#include "host/desktop.h"

#include "host/termination_signals.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QSystemTrayIcon>

namespace kivo {

DesktopHooks SystemDesktop() {
  DesktopHooks hooks;
  hooks.showMessage = [](MessageKind kind, const QString& title, const QString& text) {
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Warning, title, text,
                    QMessageBox::Ok);
    box.exec();
  };
  hooks.openUrl = [](const QUrl& address) {
    // The browser may be started from this thread and would inherit its blocked signals.
    const TerminationSignalsUnblocked forTheBrowser;
    QDesktopServices::openUrl(address);
  };
  hooks.isSystemTrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  return hooks;
}

}  // namespace kivo
