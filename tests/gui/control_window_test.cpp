// The control window on the offscreen platform, with a real server behind it. Modal boxes and the
// browser are recorded instead of shown, and the notification area is there or not as a test says.
#include "host/control_window.h"

#include "request/sha256.h"
#include "services/service_registry.h"
#include "support/http_client.h"
#include "support/loopback_port.h"
#include "support/scratch_folder.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace kivo {
namespace {

// The requests send this user and password in plain Basic form, while the settings hold only the
// SHA-256 hex of the password (see the constructor), so a 200 with success shows the window hashed
// and compared them.
constexpr std::string_view kApiUser = "shop";
constexpr std::string_view kApiPassword = "secret";
// A value distinctive enough that the last check of the module-connection test can search a shown
// box's text for it and find it absent.
constexpr std::string_view kDatabasePassword = "db-Secret-4711";

// One record per call of the showMessage hook; onMainThread notes whether that call ran on the
// application's thread, which the module-connection test requires.
struct ShownBox {
  MessageKind kind;
  QString title;
  QString text;
  bool onMainThread;
};

// Runs the event loop until `done` holds or ten seconds have passed.
bool ProcessEventsUntil(const std::function<bool()>& done) {
  // A steady clock, so a change of wall time neither ends nor stretches the wait; callers get
  // false on timeout and decide whether that fails the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // At most 20 ms per pass, so `done` is checked again soon after each batch of events.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class ControlWindowTest : public ::testing::Test {
 protected:
  // folder_ is declared before settings_, so it is built first and its path is ready for the body
  // below.
  ControlWindowTest() : folder_("window") {
    settings_.kivoVersion = "KIVOF";
    // No database: every new module reports its failed connection.
    settings_.dataPath = (folder_.path() / "missing" / "none.fdb").string();
    // The database password goes into the settings so the failed-connection box can be checked for
    // not showing it.
    settings_.password = std::string(kDatabasePassword);
    settings_.user = std::string(kApiUser);
    settings_.passwordSha256 = Sha256Hex(kApiPassword);
  }

  // A window whose Config.ini holds "Port=" followed by `port`.
  std::unique_ptr<TForm1> OpenWindow(const std::string& port) {
    // Rewritten before every window, because a window listens on this port as soon as it is built;
    // a second call overwrites the file for the second window.
    folder_.Write("Config.ini", "[Application]\r\nPort=" + port + "\r\n");
    DesktopHooks hooks;
    // Each box is recorded rather than shown, and the thread it arrived on is noted.
    hooks.showMessage = [this](MessageKind kind, const QString& title, const QString& text) {
      boxes_.push_back({kind, title, text, QThread::currentThread() == qApp->thread()});
    };
    hooks.openUrl = [this](const QUrl& address) { addresses_.push_back(address.toString()); };
    // Read at each call, so a test that sets trayAvailable_ before OpenWindow decides what the
    // window sees.
    hooks.isSystemTrayAvailable = [this] { return trayAvailable_; };
    return std::make_unique<TForm1>(settings_, folder_.path(), AllServices(), hooks);
  }

  template <typename Control>
  static Control& Find(TForm1& window, const char* name) {
    // A missing control throws with its name, so a renamed widget fails the test plainly instead
    // of dereferencing null.
    Control* control = window.findChild<Control*>(QString::fromLatin1(name));
    if (!control) throw std::runtime_error(std::string("no control ") + name);
    return *control;
  }

  // The controls follow the server: Start and the port box only while it is stopped.
  static void ExpectControlsFor(TForm1& window, bool listening) {
    EXPECT_EQ(window.IsListening(), listening);
    EXPECT_EQ(Find<QPushButton>(window, "ButtonStart").isEnabled(), !listening);
    EXPECT_EQ(Find<QPushButton>(window, "ButtonStop").isEnabled(), listening);
    EXPECT_EQ(Find<QLineEdit>(window, "EditPort").isEnabled(), !listening);
  }

  // The texts of the error boxes of the window's own operations; the modules' connection
  // failures, which every request here causes, are left out.
  std::vector<std::string> OperationErrors() const {
    std::vector<std::string> texts;
    // Only boxes titled with the program's name count; the modules' failures arrive titled
    // "Application Error".
    for (const ShownBox& box : boxes_)
      if (box.title == QStringLiteral("KivoRestServer")) texts.push_back(box.text.toStdString());
    return texts;
  }

  test::ScratchFolder folder_;
  Settings settings_;
  std::vector<ShownBox> boxes_;
  std::vector<QString> addresses_;
  // True by default; only the test without a notification area sets it false before opening its
  // window.
  bool trayAvailable_ = true;
};

TEST_F(ControlWindowTest, OpensWithItsControlsAndServesOnTheConfiguredPort) {
  const std::uint16_t port = test::UnusedLoopbackPort();
  // The port is written in hexadecimal, e.g. 8080 as "0x1f90", to show the setting is read with
  // its base prefix.
  std::unique_ptr<TForm1> window = OpenWindow("0x" + QString::number(port, 16).toStdString());

  EXPECT_EQ(window->windowTitle(), QStringLiteral("Kivo REST config"));
  EXPECT_EQ(window->size(), QSize(399, 235));
  EXPECT_EQ(Find<QPushButton>(*window, "ButtonStart").text(), QStringLiteral("Start"));
  EXPECT_EQ(Find<QPushButton>(*window, "ButtonStop").text(), QStringLiteral("Stop"));
  EXPECT_EQ(Find<QPushButton>(*window, "ButtonOpenBrowser").text(), QStringLiteral("Open Browser"));
  EXPECT_EQ(Find<QLabel>(*window, "Label1").text(), QStringLiteral("Port"));
  const QList<QAction*> menu = Find<QMenu>(*window, "PopupMenu1").actions();
  // The menu holds exactly the restore action, a separator and the exit action, in that order.
  ASSERT_EQ(menu.size(), 3);
  EXPECT_EQ(menu[0]->text(), QStringLiteral("Нээх"));
  EXPECT_TRUE(menu[1]->isSeparator());
  EXPECT_EQ(menu[2]->text(), QStringLiteral("Гарах"));
  // The tray icon stays hidden while the window is in use.
  EXPECT_FALSE(Find<QSystemTrayIcon>(*window, "TrayIcon1").isVisible());

  // The hexadecimal setting is shown in decimal, and the server listens there.
  EXPECT_EQ(Find<QLineEdit>(*window, "EditPort").text(), QString::number(port));
  ExpectControlsFor(*window, true);
  EXPECT_EQ(test::Send(port, test::HttpRequest{}).status, 200);
  EXPECT_EQ(OperationErrors(), std::vector<std::string>{});
}

TEST_F(ControlWindowTest, StopAndStartTurnTheServerAndTheControls) {
  const std::uint16_t port = test::UnusedLoopbackPort();
  std::unique_ptr<TForm1> window = OpenWindow(std::to_string(port));
  ExpectControlsFor(*window, true);

  Find<QPushButton>(*window, "ButtonStop").click();
  ExpectControlsFor(*window, false);
  // Stop really closes the listening socket, not just the buttons.
  EXPECT_FALSE(test::AcceptsConnections(port));

  // Stopped, the port can be changed; Start listens on the new one.
  const std::uint16_t other = test::UnusedLoopbackPort();
  Find<QLineEdit>(*window, "EditPort").setText(QString::number(other));
  Find<QPushButton>(*window, "ButtonStart").click();
  ExpectControlsFor(*window, true);
  EXPECT_TRUE(test::AcceptsConnections(other));
  EXPECT_EQ(OperationErrors(), std::vector<std::string>{});
}

TEST_F(ControlWindowTest, ABindErrorIsShownAndLeavesTheServerStoppedAndStartEnabled) {
  const std::uint16_t port = test::UnusedLoopbackPort();
  std::unique_ptr<TForm1> first = OpenWindow(std::to_string(port));
  ASSERT_TRUE(first->IsListening());

  std::unique_ptr<TForm1> second = OpenWindow(std::to_string(port));
  // The first window opened without a box, so this single box is the second window's bind failure.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].kind, MessageKind::Error);
  // The text is the system's description of EADDRINUSE followed by a full stop.
  EXPECT_EQ(OperationErrors(), std::vector<std::string>{std::generic_category().message(EADDRINUSE) + "."});
  ExpectControlsFor(*second, false);
  // The first copy keeps serving.
  ExpectControlsFor(*first, true);
  EXPECT_EQ(test::Send(port, test::HttpRequest{}).status, 200);
}

TEST_F(ControlWindowTest, PortBoxTextThatIsNoPortIsRefusedAndNothingOpens) {
  std::unique_ptr<TForm1> window = OpenWindow(std::to_string(test::UnusedLoopbackPort()));
  Find<QPushButton>(*window, "ButtonStop").click();

  struct Case {
    const char* text;
    const char* box;
  };
  // Text that is no integer, the empty text included, gets one message; integers outside 1 to
  // 65535 get the range message.
  const Case cases[] = {
      {"12a", "'12a' is not a valid integer value."},
      {"", "'' is not a valid integer value."},
      {"0", "Port 0 is outside the range 1 to 65535."},
      {"70000", "Port 70000 is outside the range 1 to 65535."},
  };
  for (const Case& c : cases) {
    Find<QLineEdit>(*window, "EditPort").setText(QString::fromLatin1(c.text));
    for (const char* button : {"ButtonStart", "ButtonOpenBrowser"}) {
      // Cleared before each click, so each button must produce exactly one box of its own.
      boxes_.clear();
      Find<QPushButton>(*window, button).click();
      ASSERT_EQ(boxes_.size(), 1u) << button << " with " << c.text;
      EXPECT_EQ(boxes_[0].text.toStdString(), c.box) << button;
      ExpectControlsFor(*window, false);
      // A refused port leaves the box text as typed and the server stopped.
      EXPECT_EQ(Find<QLineEdit>(*window, "EditPort").text(), QString::fromLatin1(c.text));
    }
  }
  // OpenBrowser never reached the browser hook for any refused port.
  EXPECT_TRUE(addresses_.empty());
}

TEST_F(ControlWindowTest, OpenBrowserStartsAStoppedServerThenOpensTheRootPage) {
  std::unique_ptr<TForm1> window = OpenWindow(std::to_string(test::UnusedLoopbackPort()));
  Find<QPushButton>(*window, "ButtonStop").click();
  const std::uint16_t port = test::UnusedLoopbackPort();
  Find<QLineEdit>(*window, "EditPort").setText(QString::number(port));

  Find<QPushButton>(*window, "ButtonOpenBrowser").click();
  ExpectControlsFor(*window, true);
  EXPECT_TRUE(test::AcceptsConnections(port));
  ASSERT_EQ(addresses_.size(), 1u);
  EXPECT_EQ(addresses_[0], QStringLiteral("http://localhost:%1").arg(port));

  // Already listening: the page opens again without a second start.
  Find<QPushButton>(*window, "ButtonOpenBrowser").click();
  EXPECT_EQ(addresses_.size(), 2u);
  EXPECT_EQ(OperationErrors(), std::vector<std::string>{});
}

TEST_F(ControlWindowTest, AFailedModuleConnectionIsShownOnTheMainThreadWithoutHoldingTheRequest) {
  const std::uint16_t port = test::UnusedLoopbackPort();
  std::unique_ptr<TForm1> window = OpenWindow(std::to_string(port));

  // The box waits for the main thread's event loop, which this thread is not running now, so the
  // reply can only arrive if the request's thread did not wait for the box.
  const test::HttpReply reply = test::Send(
      port, test::HttpRequest{"GET", "/api/test", {{"Authorization", test::BasicAuthorization(kApiUser, kApiPassword)}}, {}});
  // The request itself succeeds even though the module behind it could not open its database.
  EXPECT_EQ(reply.body, R"({"success":true})");
  EXPECT_TRUE(boxes_.empty());

  // Running the event loop now lets the queued box run on the main thread.
  ASSERT_TRUE(ProcessEventsUntil([this] { return !boxes_.empty(); }));
  EXPECT_EQ(boxes_[0].title, QStringLiteral("Application Error"));
  EXPECT_TRUE(boxes_[0].text.startsWith(QStringLiteral("EDatabaseError: "))) << boxes_[0].text.toStdString();
  EXPECT_TRUE(boxes_[0].onMainThread);
  // The database password must not be echoed in the error text.
  EXPECT_FALSE(boxes_[0].text.contains(QString::fromLatin1(kDatabasePassword.data())));
}

TEST_F(ControlWindowTest, CloseAndMinimiseHideInTheTrayWhoseMenuBringsTheWindowBackOrEndsTheProgram) {
  const std::uint16_t port = test::UnusedLoopbackPort();
  std::unique_ptr<TForm1> window = OpenWindow(std::to_string(port));
  QSystemTrayIcon& tray = Find<QSystemTrayIcon>(*window, "TrayIcon1");
  QAction& show1 = Find<QAction>(*window, "show1");
  int exitChosen = 0;
  // Counts emissions, so the test can tell that only the exit action asks for the program's end.
  QObject::connect(window.get(), &TForm1::ProgramExitChosen, [&] { ++exitChosen; });
  window->show();

  // With a notification area, closing hides the window into the tray and keeps the server running.
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(tray.isVisible());
  EXPECT_EQ(window->BalloonHint(), QStringLiteral("Kivo Rest server running."));
  EXPECT_TRUE(window->IsListening());
  EXPECT_EQ(test::Send(port, test::HttpRequest{}).status, 200);

  // Restoring shows the window unminimised and hides the tray icon again.
  show1.trigger();
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isMinimized());
  EXPECT_FALSE(tray.isVisible());

  window->setWindowState(Qt::WindowMinimized);
  // Minimising hides the window only once the state change is processed, so the loop must run.
  EXPECT_TRUE(ProcessEventsUntil([&] { return !window->isVisible(); }));
  EXPECT_TRUE(tray.isVisible());
  show1.trigger();
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(tray.isVisible());
  EXPECT_EQ(exitChosen, 0);

  // "Гарах", with the window in the tray: the window closes for good and the program may end.
  window->close();
  // Triggering N2 emits ProgramExitChosen once and leaves both window and tray hidden.
  Find<QAction>(*window, "N2").trigger();
  EXPECT_EQ(exitChosen, 1);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(tray.isVisible());
  // Destroying the window stops its server, so the port refuses connections afterwards.
  window.reset();
  EXPECT_FALSE(test::AcceptsConnections(port));
  EXPECT_EQ(OperationErrors(), std::vector<std::string>{});
}

TEST_F(ControlWindowTest, WithoutANotificationAreaCloseOnlyMinimises) {
  trayAvailable_ = false;
  std::unique_ptr<TForm1> window = OpenWindow(std::to_string(test::UnusedLoopbackPort()));
  window->show();

  window->close();
  // The close request is processed first, so the checks see the minimised state.
  QCoreApplication::processEvents();
  // Without a notification area the window cannot hide, so it stays visible but minimised while
  // the server keeps listening.
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isMinimized());
  EXPECT_FALSE(Find<QSystemTrayIcon>(*window, "TrayIcon1").isVisible());
  EXPECT_TRUE(window->IsListening());
}

}  // namespace
}  // namespace kivo
