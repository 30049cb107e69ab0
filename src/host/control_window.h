// TForm1, the control window "Kivo REST config": it owns the HTTP server, starts it on the
// configured port as soon as it exists, lets the operator stop it, start it again on another port
// and open its root page in the browser, and lives in the notification area while the server
// runs: closing or minimising the window hides it there; only "Гарах" in the tray menu ends the
// program.
#pragma once

#include "host/desktop.h"
#include "request/rest_server.h"
#include "request/service_registry.h"
#include "request/settings.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>

#include <deque>
#include <filesystem>
#include <memory>
#include <string_view>

namespace kivo {

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Builds the window and runs FormCreate, which reads the port and starts the server; a failure
  // on the way is shown in an error box and leaves the server stopped. `settings` and `registry`
  // must outlive the window.
  TForm1(const Settings& settings, std::filesystem::path programFolder, const ServiceRegistry& registry,
         DesktopHooks desktop);
  // Stops the server (closing client connections and waiting for running handlers), then
  // releases the modules and their database connections.
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // The window's operations, as its buttons and tray menu call them. Each shows its failure in an
  // error box titled with the program's name and leaves everything else as it was.
  void ButtonStartClick();
  void ButtonStopClick();
  void ButtonOpenBrowserClick();
  void TrayIcon1DblClick();
  void N2Click();

  bool IsListening() const { return FServer && FServer->IsListening(); }
  // The text of the tray icon's balloon, set when the window goes to the tray.
  const QString& BalloonHint() const { return balloonHint_; }

 signals:
  // The operator chose "Гарах" and the window has closed: the program ends.
  void ProgramExitChosen();

 protected:
  void closeEvent(QCloseEvent* event) override;  // FormClose
  void changeEvent(QEvent* event) override;      // a minimised window goes to the tray

 private:
  void FormCreate();
  void StartHttpServer();
  // Sets which controls are enabled from the server's state: Start and the port box while it is
  // stopped, Stop while it listens.
  void ApplicationEvents1Idle();
  void HideToTray();
  // Runs `operation` as the application's error handler would: its exception's message goes to
  // an error box; the controls follow the server's state afterwards either way.
  template <typename Operation>
  void Guarded(Operation&& operation);
  void ShowError(std::string_view message);
  // Called on the main thread for each new module whose database connection failed; boxes that
  // arrive while one is open wait for it.
  void ShowApplicationError(const QString& text);

  const Settings& settings_;
  const std::filesystem::path programFolder_;
  const ServiceRegistry& registry_;
  const DesktopHooks desktop_;

  QPushButton ButtonStart;
  QPushButton ButtonStop;
  QLabel Label1;
  QLineEdit EditPort;
  QPushButton ButtonOpenBrowser;
  QMenu PopupMenu1;
  QSystemTrayIcon TrayIcon1;

  QString balloonHint_;
  std::deque<QString> pendingApplicationErrors_;
  bool showingApplicationError_ = false;
  bool isClose = false;  // the operator chose "Гарах": the next close ends the program
  std::unique_ptr<RestServer> FServer;
};

}  // namespace kivo
