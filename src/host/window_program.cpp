#include "host/window_program.h"

#include "host/command_line.h"
#include "host/control_window.h"
#include "host/desktop.h"
#include "host/termination_signals.h"

#include <QApplication>

#include <exception>
#include <thread>

namespace kivo {

namespace {

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

void ShowStartupMessage(int& argc, char** argv, MessageKind kind, std::string_view title, std::string_view text) {
  QApplication application(argc, argv);
  SystemDesktop().showMessage(kind, FromUtf8(title), FromUtf8(text));
}

}  // namespace

int RunControlWindow(int& argc, char** argv, const Settings& settings, const std::filesystem::path& programFolder,
                     const ServiceRegistry& registry) {
  // Before the application starts any thread: SIGTERM and SIGINT end the program as "Гарах" does.
  TerminationSignals terminationSignals;
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kProgramName));
  // The window spends its time hidden in the tray, and an error box closed meanwhile would
  // otherwise count as the last window closing: only "Гарах" ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  TForm1 window(settings, programFolder, registry, SystemDesktop());
  // exit() rather than quit(): quit() would first ask every window to close, which the control
  // window declines unless "Гарах" was chosen.
  QObject::connect(&window, &TForm1::ProgramExitChosen, &application, [] { QCoreApplication::exit(0); },
                   Qt::QueuedConnection);
  std::thread watcher([&terminationSignals, &window] {
    try {
      if (terminationSignals.Wait()) QMetaObject::invokeMethod(&window, &TForm1::N2Click, Qt::QueuedConnection);
    } catch (const std::exception&) {
      // Without the watcher the program still ends through its tray menu.
    }
  });
  window.show();
  const int exitCode = application.exec();
  terminationSignals.Cancel();
  watcher.join();
  // Leaving stops the window's server (closing client connections and waiting for running
  // handlers), then releases the modules and their database connections.
  return exitCode;
}

void ShowStartupWarning(int& argc, char** argv, std::string_view title, std::string_view text) {
  ShowStartupMessage(argc, argv, MessageKind::Warning, title, text);
}

void ShowStartupError(int& argc, char** argv, std::string_view text) {
  ShowStartupMessage(argc, argv, MessageKind::Error, kProgramName, text);
}

}  // namespace kivo
