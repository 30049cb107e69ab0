// The real headless program with its program folder on a small file system that fills up: the
// connection log and the stock-take archive fail with a clear error reply, the process keeps
// serving, no upload is half-stored, and uploads work again once there is room.
#include "database/query.h"
#include "request/sha256.h"
#include "support/child_process.h"
#include "support/http_client.h"
#include "support/loopback_port.h"
#include "support/scratch_folder.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kivo::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUser = "shop";
constexpr std::string_view kPassword = "pa:ss word";
constexpr int kUploadLines = 20;

// A tmpfs of `size` mounted on an existing folder, unmounted again at the end.
class SmallFileSystem {
 public:
  SmallFileSystem(fs::path folder, std::string_view size) : folder_(std::move(folder)) {
    const std::string options = "size=" + std::string(size) + ",mode=0700";
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) mounted_ = true;
    else error_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Error() const { return error_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
  std::string error_;
};

// Appends to `file` until the file system refuses even a single byte.
void FillUp(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  const std::string block(64 * 1024, 'f');
  for (std::size_t size = block.size(); size > 0; size /= 2)
    while (::write(fd, block.data(), size) > 0) {
    }
  ::close(fd);
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string UploadBody(std::string_view comment) {
  std::string body = R"({"stock_date":"2024-05-01 10:00:00","asset_acc":"1510-01","comment":")" + std::string(comment) +
                     R"(","detail":[)";
  for (int i = 0; i < kUploadLines; ++i)
    body += std::string(i ? "," : "") + R"({"is_checked":true,"quantity":2,"item_ident":)" + std::to_string(i + 1) +
            R"(,"serial_ident":0,"current_qty":1})";
  return body + "]}";
}

class FullFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    ASSERT_TRUE(fs::create_directory(home_));
    disk_ = std::make_unique<SmallFileSystem>(home_, "2m");
    if (!disk_->Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk_->Error();
    std::ofstream(home_ / "Config.ini")
        << "[Application]\nPort=" << port_ << "\n[Database]\nDataPath=" << database_.DataPath()
        << "\nKivoVersion=KIVOF\nUserName=SYSDBA\n[Api]\nUser=" << kUser << "\nPasswordSha256=" << Sha256Hex(kPassword)
        << "\n";
    server_ = std::make_unique<ChildProcess>(ProgramUnderTest(),
                                             std::vector<std::string>{"--headless", "--home", home_.string()});
    ASSERT_TRUE(server_->WaitForOutput("listening on port")) << server_->Errors();
  }

  void TearDown() override {
    server_.reset();  // before the file system goes
    disk_.reset();
  }

  HttpReply Request(std::string method, std::string target, std::string body = {}) const {
    return Send(port_, HttpRequest{std::move(method), std::move(target),
                                   {{"Authorization", BasicAuthorization(kUser, kPassword)}}, std::move(body)});
  }
  HttpReply Upload(std::string_view comment) const { return Request("POST", "/api/mobile-itemcheck", UploadBody(comment)); }
  // A service failure whose message the dispatcher writes to the log.
  HttpReply FailingService() const { return Request("GET", "/api/order/info?OrderID=abc"); }

  TestDatabase database_;
  ScratchFolder scratch_{"full-fs"};
  fs::path home_ = scratch_.path() / "program";
  std::uint16_t port_ = UnusedLoopbackPort();
  std::unique_ptr<SmallFileSystem> disk_;
  std::unique_ptr<ChildProcess> server_;
};

TEST_F(FullFileSystemTest, LogAndArchiveFailClearlyNothingIsHalfStoredAndUploadsResume) {
  constexpr std::string_view kUploaded = R"({"success":true,"data":{"success":true}})";
  constexpr std::string_view kConversionError =
      R"({"success":false,"error":"'abc' is not a valid integer value for Integer type"})";
  ASSERT_EQ(Upload("before").body, kUploaded);
  ASSERT_EQ(FailingService().body, kConversionError);  // the log now exists
  FillUp(home_ / "filler");

  // The log's last block still has room; the archive copy gets none.
  const HttpReply archiveFull = Upload("archive full");
  EXPECT_EQ(archiveFull.status, 500);
  EXPECT_EQ(archiveFull.Header("Content-Type"), "application/json");
  EXPECT_TRUE(archiveFull.body.starts_with(R"({"success":false,"error":"Cannot create file \")" +
                                           (home_ / "receivedDatas").string()))
      << archiveFull.body;
  EXPECT_NE(archiveFull.body.find("No space left on device"), std::string::npos) << archiveFull.body;

  // Now the log cannot grow either.
  fs::remove(home_ / "ConnectLog.txt");
  FillUp(home_ / "filler");
  for (const HttpReply& reply : {FailingService(), Upload("log full")}) {
    EXPECT_EQ(reply.status, 500);
    EXPECT_NE(reply.body.find("<h1>Internal Application Error</h1>"), std::string::npos) << reply.body;
    EXPECT_NE(reply.body.find("No space left on device"), std::string::npos) << reply.body;
  }
  EXPECT_EQ(Request("GET", "/api/test").body, R"({"success":true})");

  fs::remove(home_ / "filler");
  EXPECT_EQ(Upload("after").body, kUploaded);
  EXPECT_EQ(FailingService().body, kConversionError);

  ASSERT_FALSE(server_->WaitForExit(std::chrono::milliseconds(0)).has_value()) << "the server ended: " << server_->Errors();
  server_->Signal(SIGTERM);
  ASSERT_EQ(server_->WaitForExit(), 0) << server_->Errors();

  // The database: the two uploads that were answered with success, whole, and nothing else.
  db::Connection connection(database_.Settings());
  db::Query stocktakes(connection,
                       "select h.DESCRIPTION, count(d.DETAILD_ID) as LINES from INV_STOCKTAKE h "
                       "left join INV_STOCKDETAIL d on d.STOCKTAKE_IDENT = h.STOCKTAKE_ID group by h.DESCRIPTION "
                       "order by h.DESCRIPTION");
  stocktakes.Open();
  std::string stored;
  for (; !stocktakes.Eof(); stocktakes.Next())
    stored += stocktakes.AsString("DESCRIPTION") + ":" + stocktakes.AsString("LINES") + " ";
  EXPECT_EQ(stored, "after:20 before:20 ");
  db::Query lines(connection, "select count(*) as N from INV_STOCKDETAIL");
  lines.Open();
  EXPECT_EQ(lines.AsInteger("N"), 2 * kUploadLines);

  // The archive: a whole copy of each stored upload, and no empty or cut-off file beside them.
  std::string archived;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home_ / "receivedDatas")) {
    if (!entry.is_regular_file()) continue;
    const std::string copy = ReadFile(entry.path());
    EXPECT_TRUE(copy.ends_with("}\r\n")) << entry.path() << " holds " << copy.size() << " bytes";
    archived += copy.find("\"before\"") != std::string::npos  ? "before "
                : copy.find("\"after\"") != std::string::npos ? "after "
                                                              : "other ";
  }
  EXPECT_TRUE(archived == "before after " || archived == "after before ") << archived;

  // The log: whole lines only, written while there was room.
  EXPECT_EQ(ReadFile(home_ / "ConnectLog.txt"), "'abc' is not a valid integer value for Integer type\r\n");
}

}  // namespace
}  // namespace kivo::test
