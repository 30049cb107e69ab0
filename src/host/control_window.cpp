/*
 * Runs the server's control window. Its buttons start and stop a RestServer and open a browser at
 * it, and closing the window hides it to the notification area instead. The constructor lays out
 * the widgets and wires the buttons, tray menu and tray icon to the handlers. It then hooks the
 * event dispatcher's idle signal and calls FormCreate, which reads the port, creates the server
 * and starts it. Button handlers run through Guarded, which turns exceptions into an error box and
 * then refreshes the controls. Errors from request threads are queued to the main thread and shown
 * one at a time.
 */
#include "host/control_window.h"

#include "host/command_line.h"
#include "host/port_setting.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QUrl>

#include <exception>

namespace kivo {

namespace {

constexpr const char* kBalloonText = "Kivo Rest server running.";
constexpr const char* kApplicationErrorTitle = "Application Error";

// The application's error box adds a full stop to a message that lacks one.
QString WithFullStop(QString message) {
  if (!message.isEmpty() && !message.endsWith(QLatin1Char('.'))) message += QLatin1Char('.');
  return message;
}

// The program's own picture for the window and the tray: a white "K" on a blue square.
QIcon ProgramIcon() {
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x1f, 0x5f, 0xa8));
  painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
  painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(11, 7), QPointF(11, 25));
  painter.drawLine(QPointF(22, 7), QPointF(12, 16));
  painter.drawLine(QPointF(14, 15), QPointF(22, 25));
  painter.end();
  return QIcon(picture);
}

}  // namespace

TForm1::TForm1(const Settings& settings, std::filesystem::path programFolder, const ServiceRegistry& registry,
               DesktopHooks desktop)
    : settings_(settings),
      programFolder_(std::move(programFolder)),
      registry_(registry),
      desktop_(std::move(desktop)),
      ButtonStart(QStringLiteral("Start"), this),
      ButtonStop(QStringLiteral("Stop"), this),
      Label1(QStringLiteral("Port"), this),
      EditPort(QStringLiteral("8888"), this),
      ButtonOpenBrowser(QStringLiteral("Open Browser"), this),
      PopupMenu1(this),
      TrayIcon1(this) {
  setWindowTitle(QStringLiteral("Kivo REST config"));
  resize(399, 235);
  const QIcon icon = ProgramIcon();
  setWindowIcon(icon);

  ButtonStart.setObjectName(QStringLiteral("ButtonStart"));
  ButtonStart.setGeometry(24, 24, 75, 25);
  ButtonStop.setObjectName(QStringLiteral("ButtonStop"));
  ButtonStop.setGeometry(105, 24, 75, 25);
  Label1.setObjectName(QStringLiteral("Label1"));
  Label1.setGeometry(24, 65, 60, 16);
  EditPort.setObjectName(QStringLiteral("EditPort"));
  EditPort.setGeometry(24, 84, 121, 23);
  ButtonOpenBrowser.setObjectName(QStringLiteral("ButtonOpenBrowser"));
  ButtonOpenBrowser.setGeometry(24, 121, 107, 25);
  connect(&ButtonStart, &QPushButton::clicked, this, &TForm1::ButtonStartClick);
  connect(&ButtonStop, &QPushButton::clicked, this, &TForm1::ButtonStopClick);
  connect(&ButtonOpenBrowser, &QPushButton::clicked, this, &TForm1::ButtonOpenBrowserClick);

  PopupMenu1.setObjectName(QStringLiteral("PopupMenu1"));
  QAction* show1 = PopupMenu1.addAction(QStringLiteral("Нээх"));
  show1->setObjectName(QStringLiteral("show1"));
  // The first menu item reopens the window exactly as a double-click on the tray icon does.
  connect(show1, &QAction::triggered, this, &TForm1::TrayIcon1DblClick);
  PopupMenu1.addSeparator()->setObjectName(QStringLiteral("N3"));
  QAction* N2 = PopupMenu1.addAction(QStringLiteral("Гарах"));
  N2->setObjectName(QStringLiteral("N2"));
  // The second item is the only way to really close the window, because N2Click sets isClose
  // before calling close().
  connect(N2, &QAction::triggered, this, &TForm1::N2Click);

  TrayIcon1.setObjectName(QStringLiteral("TrayIcon1"));
  TrayIcon1.setIcon(icon);
  TrayIcon1.setToolTip(QStringLiteral("Kivo REST config"));
  TrayIcon1.setContextMenu(&PopupMenu1);
  // Only double-clicks reopen the window; any other activation, such as a single click, is ignored
  // here.
  connect(&TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) TrayIcon1DblClick();
  });

  // The idle event: each time the event queue runs empty, before the main thread waits.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TForm1::ApplicationEvents1Idle);

  // This runs last, once every widget and connection exists, because it starts the server and
  // updates the controls.
  FormCreate();
}

TForm1::~TForm1() {
  // Before any member goes: no request thread may report to a window that is being taken apart.
  FServer.reset();
}

void TForm1::FormCreate() {
  // The default comes first, so the port box gets a value even when loading the setting throws.
  std::int32_t port = kDefaultPort;
  try {
    port = LoadPortSetting(programFolder_);
  } catch (const std::exception& error) {
    // The key could not be added to Config.ini: say so and go on with the default port.
    ShowError(error.what());
  }
  EditPort.setText(QString::number(port));

  // The callback captures this, which is why the destructor resets FServer before the members go.
  // The text is the error class, a colon and a space, then the message.
  FServer = std::make_unique<RestServer>(
      settings_, programFolder_, registry_, [this](std::string_view errorClass, std::string_view message) {
        // On a request's thread, which must not wait for the operator: the box is the main
        // thread's business.
        const QString text = QString::fromUtf8(errorClass.data(), static_cast<qsizetype>(errorClass.size())) +
                             QStringLiteral(": ") +
                             QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
        // The lambda captures its own copy of the text, so the request's string views may go away
        // before the box is shown.
        QMetaObject::invokeMethod(this, [this, text] { ShowApplicationError(text); }, Qt::QueuedConnection);
      });
  isClose = false;
  // The server starts at once. A failure shows an error box through Guarded instead of ending the
  // constructor with an exception.
  ButtonStartClick();
}

template <typename Operation>
void TForm1::Guarded(Operation&& operation) {
  try {
    // Only std::exception is caught. The refresh below runs whether or not the operation failed.
    operation();
  } catch (const std::exception& error) {
    ShowError(error.what());
  }
  // Refreshing here as well as on idle makes the buttons change at once after a click.
  ApplicationEvents1Idle();
}

void TForm1::ShowError(std::string_view message) {
  desktop_.showMessage(MessageKind::Error, QString::fromLatin1(kProgramName),
                       WithFullStop(QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()))));
}

void TForm1::ShowApplicationError(const QString& text) {
  // If showing a box runs a nested event loop, a queued error can re-enter this function. The flag
  // makes that call only queue its text, and the outer loop shows it after the current box closes.
  pendingApplicationErrors_.push_back(text);
  if (showingApplicationError_) return;
  showingApplicationError_ = true;
  while (!pendingApplicationErrors_.empty()) {
    const QString next = pendingApplicationErrors_.front();
    pendingApplicationErrors_.pop_front();
    desktop_.showMessage(MessageKind::Error, QString::fromLatin1(kApplicationErrorTitle), next);
  }
  showingApplicationError_ = false;
}

void TForm1::StartHttpServer() {
  // A running server is left alone, so Open Browser does not restart it.
  if (FServer->IsListening()) return;
  FServer->Start(PortFromText(EditPort.text().toStdString()));
}

void TForm1::ButtonStartClick() {
  Guarded([this] { StartHttpServer(); });
}

void TForm1::ButtonStopClick() {
  Guarded([this] { FServer->Stop(); });
}

void TForm1::ButtonOpenBrowserClick() {
  Guarded([this] {
    StartHttpServer();
    // The URL uses the port box's text. The box is disabled while listening, so this is the port
    // the server is serving on.
    desktop_.openUrl(QUrl(QStringLiteral("http://localhost:") + EditPort.text()));
  });
}

void TForm1::ApplicationEvents1Idle() {
  // Start and the port box are enabled only while stopped, and Stop only while listening.
  const bool listening = IsListening();
  ButtonStart.setEnabled(!listening);
  ButtonStop.setEnabled(listening);
  EditPort.setEnabled(!listening);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Only N2Click sets this. The tray icon is then removed, the window really closes, and
  // ProgramExitChosen tells the rest of the program.
  if (isClose) {
    TrayIcon1.hide();
    event->accept();
    emit ProgramExitChosen();
    return;
  }
  // Any other close, such as from the title bar, is refused.
  event->ignore();
  // Without a notification area a hidden window could never be brought back: it is only
  // minimised then.
  if (desktop_.isSystemTrayAvailable()) {
    HideToTray();
  } else {
    showMinimized();
  }
}

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The tray check keeps a minimised window in the taskbar when there is no notification area. The
  // icon check stops a second hide when the window is already in the tray.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && !TrayIcon1.isVisible() &&
      desktop_.isSystemTrayAvailable()) {
    // Hiding a window in the middle of its own state change confuses some window managers.
    QMetaObject::invokeMethod(this, &TForm1::HideToTray, Qt::QueuedConnection);
  }
}

void TForm1::HideToTray() {
  // A second call, such as a queued one arriving after closeEvent already hid the window, does
  // nothing.
  if (TrayIcon1.isVisible()) return;
  hide();
  balloonHint_ = QString::fromLatin1(kBalloonText);
  TrayIcon1.show();
  TrayIcon1.showMessage(QString(), balloonHint_, QSystemTrayIcon::Information);
}

void TForm1::TrayIcon1DblClick() {
  // The icon must be hidden, since HideToTray and changeEvent do nothing while it is visible, and
  // the next minimise or close would not reach the tray.
  TrayIcon1.hide();
  // showNormal restores a hidden window as well as a minimised one; raise and activateWindow then
  // bring it to the front.
  showNormal();
  raise();
  activateWindow();
}

void TForm1::N2Click() {
  isClose = true;
  close();
}

}  // namespace kivo
