// The shell's own certificate check, given certificate bytes directly
// (certificates of run-time test authorities, no keys in the tree).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "platform/core/core.h"
#include "shell/network/HttpManager.h"
#include "support/test_server.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::script::TextList;
using vesko::HttpManager;
using vesko::test::CertificateOptions;
using vesko::test::TestCertificateAuthority;

// These texts are compared with complete log lines in the case table below, so a change of wording
// in the check has to be repeated here, down to the full stop.
constexpr const char* kNotTrusted = "Certificate is not trusted.";
constexpr const char* kExpired = "Certificate has expired.";
constexpr const char* kWrongName = "Certificate does not match server domain name.";

// Describes a server certificate for a test authority to issue. An empty `cn` is meaningful: it
// leaves the DNS names as the names to judge. With `expired` the validity runs from 48 hours to
// one hour before now, so both ends lie in the past.
CertificateOptions Leaf(std::string cn, std::vector<std::string> dns = {}, bool expired = false) {
  CertificateOptions o;
  o.commonName = std::move(cn);
  o.dnsNames = std::move(dns);
  // Cleared so that the names passed in are the only ones the certificate carries.
  o.ipAddresses = {};
  if (expired) {
    o.notBefore = std::chrono::hours(-48);
    o.notAfter = std::chrono::hours(-1);
  }
  return o;
}

// The issuer name and the name list are static settings shared by the whole process, so they are
// saved before a test and put back after it. The list is saved as a pointer, not as a copy of its
// entries: a test must set a list of its own rather than edit the one it finds.
class CertHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedCa_ = HttpManager::CAName();
    savedNames_ = HttpManager::allowDomins();
  }
  void TearDown() override {
    HttpManager::SetCAName(savedCa_);
    HttpManager::SetAllowDomins(savedNames_);
  }
  std::optional<std::string> savedCa_;
  std::shared_ptr<TextList> savedNames_;
};

// Reads the settings as they stand, without the fixture, and therefore relies on other tests
// restoring what they change.
TEST(CertificateSettings, DefaultsComeFromTheBuild) {
  ASSERT_TRUE(HttpManager::CAName().has_value());
  EXPECT_EQ(*HttpManager::CAName(), "CN=VKCA");
  ASSERT_TRUE(HttpManager::allowDomins());
  EXPECT_EQ(HttpManager::allowDomins()->items(), (std::vector<std::string>{"api.vesko.example", "cdn.vesko.example"}));
}

TEST(CertificateSettings, IssuerTextKeepsUtf8AndSeparatesWithCommaSpace) {
  TestCertificateAuthority plain("Vesko Test CA");
  TestCertificateAuthority named("测试 CA", "X");
  EXPECT_EQ(HttpManager::IssuerText(plain.Issue(Leaf("a")).certDer), "CN=Vesko Test CA");
  EXPECT_EQ(HttpManager::IssuerText(named.Issue(Leaf("a")).certDer), "CN=测试 CA, O=X");
  // Bytes that don't parse as a certificate give an empty text, not an exception.
  EXPECT_EQ(HttpManager::IssuerText({1, 2, 3}), "");
}

// The order shows in the expired certificate of the other authority: it fails two tests at once,
// yet just the issuer's warning is expected.
TEST_F(CertHandlerTest, ValidateCertificateTestsIssuerThenExpiryThenName) {
  TestCertificateAuthority ours("Vesko Test CA");
  TestCertificateAuthority other("Other CA");
  const std::string ourName = "CN=Vesko Test CA";
  // A valid certificate followed by a single zero byte. Parsing must account for the whole input,
  // so this counts as not trusted.
  std::vector<uint8_t> withTrailingByte = ours.Issue(Leaf("api.vesko.example")).certDer;
  withTrailingByte.push_back(0);
  struct Case {
    const char* name;
    std::vector<uint8_t> der;
    std::optional<std::string> caName;
    std::shared_ptr<TextList> allowed;
    const char* warning;  // nullptr: accepted, nothing logged
  };
  auto list = [](std::vector<std::string> names) { return std::make_shared<TextList>(std::move(names)); };
  // The name judged is the common name or, if that is empty, the first DNS name. With
  // {"a.example", "api.vesko.example"} the check looks at "a.example" and rejects, although the
  // second is allowed. A certificate without names fails even against a list that holds an empty
  // string.
  const Case cases[] = {
      {"accepted", ours.Issue(Leaf("api.vesko.example")).certDer, ourName, list({"x", "api.vesko.example"}), nullptr},
      {"issuer differs in one letter's case", ours.Issue(Leaf("api.vesko.example")).certDer, "CN=vesko Test CA",
       list({"api.vesko.example"}), kNotTrusted},
      {"expired, other issuer", other.Issue(Leaf("api.vesko.example", {}, true)).certDer, ourName,
       list({"api.vesko.example"}), kNotTrusted},
      {"expired, our issuer", ours.Issue(Leaf("api.vesko.example", {}, true)).certDer, ourName,
       list({"api.vesko.example"}), kExpired},
      {"name allowed only in other case", ours.Issue(Leaf("API.vesko.example")).certDer, ourName,
       list({"api.vesko.example"}), kWrongName},
      {"empty list", ours.Issue(Leaf("api.vesko.example")).certDer, ourName, list({}), kWrongName},
      {"absent list", ours.Issue(Leaf("api.vesko.example")).certDer, ourName, nullptr, kWrongName},
      {"absent issuer name", ours.Issue(Leaf("api.vesko.example")).certDer, std::nullopt, list({"api.vesko.example"}),
       kNotTrusted},
      {"no common name: the first DNS name", ours.Issue(Leaf("", {"api.vesko.example", "b.example"})).certDer, ourName,
       list({"api.vesko.example"}), nullptr},
      {"no common name, second DNS name allowed", ours.Issue(Leaf("", {"a.example", "api.vesko.example"})).certDer,
       ourName, list({"api.vesko.example"}), kWrongName},
      {"common name before DNS names", ours.Issue(Leaf("cn.example", {"api.vesko.example"})).certDer, ourName,
       list({"api.vesko.example"}), kWrongName},
      {"no name at all", ours.Issue(Leaf("", {})).certDer, ourName, list({""}), kWrongName},
      {"not a certificate", {0x30, 0x03, 0x01, 0x02, 0x03}, ourName, list({"api.vesko.example"}), kNotTrusted},
      {"a certificate and a byte more", withTrailingByte, ourName, list({"api.vesko.example"}), kNotTrusted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpManager::SetCAName(c.caName);
    HttpManager::SetAllowDomins(c.allowed);
    // Created anew for each case, so the comparison below sees the lines of this case alone.
    LogCapture log;
    EXPECT_EQ(HttpManager::MyCertHandler().ValidateCertificate(c.der), c.warning == nullptr);
    std::vector<std::pair<LogLevel, std::string>> expected;
    if (c.warning) expected.emplace_back(LogLevel::Warning, c.warning);
    // Comparing the whole list also catches a second warning after the first failed test.
    EXPECT_EQ(log.lines(), expected);
  }
}

TEST_F(CertHandlerTest, ReplacingTheIssuerNameMovesTrustToTheNewIssuer) {
  TestCertificateAuthority first("First CA");
  TestCertificateAuthority second("Second CA");
  const auto a = first.Issue(Leaf("api.vesko.example")).certDer;
  const auto b = second.Issue(Leaf("api.vesko.example")).certDer;
  HttpManager::SetAllowDomins(std::make_shared<TextList>(std::vector<std::string>{"api.vesko.example"}));
  // One check object serves both halves of the test, which shows that the issuer name is read at
  // each validation and not kept from construction.
  HttpManager::MyCertHandler check;
  HttpManager::SetCAName("CN=First CA");
  EXPECT_TRUE(check.ValidateCertificate(a));
  EXPECT_FALSE(check.ValidateCertificate(b));
  HttpManager::SetCAName("CN=Second CA");
  EXPECT_FALSE(check.ValidateCertificate(a));
  EXPECT_TRUE(check.ValidateCertificate(b));
}

}  // namespace
