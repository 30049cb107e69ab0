// Sign-in of Kivo users through real HTTP against a real database.
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <string>

namespace kivo {
namespace {

using test::HttpReply;
using test::TestServer;
using test::TestServerOptions;

// Seed users for the suite. The doubled quotes are SQL escapes, so the stored name is o'neil with
// password pa'ss, and the third column comes back as fullName; nopass has a NULL password.
constexpr std::string_view kUsers = R"(
INSERT INTO SECURITY VALUES ('admin', 'secret', 'Администратор');
INSERT INTO SECURITY VALUES ('o''neil', 'pa''ss', 'Pat O''Neil');
INSERT INTO SECURITY VALUES ('nopass', NULL, 'No Password');
)";

// Reply to every refused sign-in: success stays true, so the refusal shows only in loggedIn false,
// the empty fields and the message.
constexpr std::string_view kWrong =
    R"({"message":"\u041d\u044d\u0440 \u044d\u0441\u0432\u044d\u043b \u043d\u0443\u0443\u0446 \u04af\u0433 )"
    R"(\u0431\u0443\u0440\u0443\u0443 \u0431\u0430\u0439\u043d\u0430!!!","success":true,)"
    R"("data":{"loggedIn":false,"userName":"","fullName":"","kivoVersion":""}})";

// kivoVersion is not stored per user; it echoes the edition set in SetUpTestSuite.
constexpr std::string_view kAdmin =
    R"({"success":true,"data":{"loggedIn":true,"userName":"admin",)"
    R"("fullName":"\u0410\u0434\u043c\u0438\u043d\u0438\u0441\u0442\u0440\u0430\u0442\u043e\u0440","kivoVersion":"KIVOX"}})";

constexpr std::string_view kONeil =
    R"({"success":true,"data":{"loggedIn":true,"userName":"o'neil","fullName":"Pat O'Neil","kivoVersion":"KIVOX"}})";

class SignInTest : public ::testing::Test {
 protected:
  // One server and database serve every test of the suite, and the users are inserted once, so no
  // test may change them.
  static void SetUpTestSuite() {
    TestServerOptions options;
    options.kivoVersion = "KIVOX";  // the reply names the configured edition
    server = std::make_unique<TestServer>(options);
    server->Database()->Run(kUsers);
  }
  static void TearDownTestSuite() { server.reset(); }
  static inline std::unique_ptr<TestServer> server;
};

// Member order does not matter and both fields compare case-sensitively, while a trailing space
// after the name still matches admin. Quotes, comment dashes and OR clauses are taken as literal
// text, so they match no user.
TEST_F(SignInTest, NameAndPasswordAreComparedAsValues) {
  struct Case {
    std::string body;
    std::string reply;
  };
  const Case cases[] = {
      {R"({"username":"admin","password":"secret"})", std::string(kAdmin)},
      {R"({"password":"secret","username":"admin"})", std::string(kAdmin)},
      {R"({"username":"admin ","password":"secret"})", std::string(kAdmin)},  // the stored name comes back
      {R"({"username":"admin","password":"wrong"})", std::string(kWrong)},
      {R"({"username":"Admin","password":"secret"})", std::string(kWrong)},
      {R"({"username":"admin","password":"Secret"})", std::string(kWrong)},
      {R"({"username":"o'neil","password":"pa'ss"})", std::string(kONeil)},
      {R"({"username":"admin' --","password":"x"})", std::string(kWrong)},
      {R"({"username":"admin","password":"' or '1'='1"})", std::string(kWrong)},
      {R"({"username":"' or 1=1 --","password":""})", std::string(kWrong)},
      // Missing, null and empty values all look for an empty name and password.
      {"", std::string(kWrong)},
      {"{}", std::string(kWrong)},
      {R"({"username":null,"password":null})", std::string(kWrong)},
      {R"({"username":"nopass"})", std::string(kWrong)},  // a null PASSW equals nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Refusals, missing bodies and nulls all answer 200 with a JSON content type; only the body
    // differs.
    const HttpReply reply = server->Post("/api/loginkivouser", c.body);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Header("Content-Type"), "application/json");
    EXPECT_EQ(reply.body, c.reply);
  }
}

// A member of the wrong JSON type, or a body that is an array, stops the request with 500 and a
// failure document instead of a refusal.
TEST_F(SignInTest, BodiesThatCannotBeReadFailWithStatus500) {
  struct Case {
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {R"({"username":5,"password":"secret"})", "Invalid class typecast"},
      {R"({"username":"admin","password":true})", "Invalid class typecast"},
      {R"(["admin","secret"])", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const HttpReply reply = server->Post("/api/loginkivouser", c.body);
    EXPECT_EQ(reply.status, 500);
    // An empty expected error marks the array body, whose message comes from the JSON reader, so
    // only the document's start is fixed.
    if (c.error.empty())
      EXPECT_TRUE(reply.body.starts_with(R"({"success":false,"error":")")) << reply.body;
    else
      EXPECT_EQ(reply.body, R"({"success":false,"error":")" + c.error + R"("})");
  }
}

}  // namespace
}  // namespace kivo
