#include "host/window_program.h"

#include "host/command_line.h"
#include "host/control_window.h"
#include "host/desktop.h"

#include <QApplication>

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
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kProgramName));
  // The window spends its time hidden in the tray, and an error box closed meanwhile would
  // otherwise count as the last window closing: only "Гарах" ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  TForm1 window(settings, programFolder, registry, SystemDesktop());
  QObject::connect(&window, &TForm1::ProgramExitChosen, &application, &QCoreApplication::quit, Qt::QueuedConnection);
  window.show();
  return application.exec();
}

void ShowStartupWarning(int& argc, char** argv, std::string_view title, std::string_view text) {
  ShowStartupMessage(argc, argv, MessageKind::Warning, title, text);
}

void ShowStartupError(int& argc, char** argv, std::string_view text) {
  ShowStartupMessage(argc, argv, MessageKind::Error, kProgramName, text);
}

}  // namespace kivo
