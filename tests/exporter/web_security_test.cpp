// The web configuration loaded whole: its TLS context and users made from
// one file, the file's name on every error, and a reload that keeps the
// load before when the file has gone bad.
#include "exporter/web_security.h"

#include <gtest/gtest.h>

#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <boost/asio/io_context.hpp>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/exporter/test_certificates.h"

namespace ohmlet::exporter {
namespace {

using testing::TestCertificates;

// The hash of "secret", which the Authorize test relies on. Its cost of 05 means 2^5 = 32 rounds,
// which keeps the hashing in these tests short.
constexpr const char* kHash = "$2b$05$uQ.looeBbs5n5rgciNAWpOGISQYVCjRFx6TaQHsGMoi7QtCKTsJWq";

// Writes a web configuration beside the certificates, so that it names them
// by relative paths, and gives its path.
std::string Write(const std::string& name, const std::string& yaml) {
  const std::string path = TestCertificates::File(name);
  // Opening truncates, so writing a name again replaces the file, as the case table and the reload
  // test need. The unnamed stream closes at the semicolon, before the path is returned for
  // loading.
  std::ofstream(path) << yaml;
  return path;
}

TEST(WebSecurity, LoadsTlsAndUsersFromOneFile) {
  // The configuration names its certificates relative to this folder, so the test stops when there
  // is none.
  ASSERT_FALSE(TestCertificates::Folder().empty());
  const std::string path = Write("full.yml", std::string(R"(tls_server_config:
  cert_file: server.crt
  key_file: server.key
  client_auth_type: RequireAndVerifyClientCert
  client_ca_file: ca.crt
basic_auth_users:
  prometheus: )") + kHash + "\n");
  const WebSecurityResult loaded = LoadWebSecurity(path);
  ASSERT_TRUE(loaded.security) << loaded.error;
  EXPECT_TRUE(loaded.security->tls);
  EXPECT_TRUE(loaded.security->passwords->enabled());
  EXPECT_TRUE(loaded.security->Authenticates());
}

// Users are enough to authenticate, and so is a client certificate that is both required and
// verified. RequireAnyClientCert does not check who signed it, and VerifyClientCertIfGiven lets a
// client come without one, so neither counts.
TEST(WebSecurity, AuthenticatesOnlyWithUsersOrAVerifiedClientCertificate) {
  ASSERT_FALSE(TestCertificates::Folder().empty());
  // The text ends inside the tls_server_config mapping. The rows below append lines with the same
  // two blanks of indent, which keeps them in that section.
  const std::string tls = "tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n";
  const struct {
    std::string yaml;
    bool tls;
    bool authenticates;
  } cases[] = {
      {"", false, false},
      {std::string("basic_auth_users:\n  prometheus: ") + kHash + "\n", false, true},
      {tls, true, false},
      {tls + "  client_auth_type: RequireAnyClientCert\n", true, false},
      {tls + "  client_auth_type: VerifyClientCertIfGiven\n  client_ca_file: ca.crt\n", true,
       false},
      {tls + "  client_auth_type: RequireAndVerifyClientCert\n  client_ca_file: ca.crt\n", true,
       true},
  };
  for (const auto& c : cases) {
    const WebSecurityResult loaded = LoadWebSecurity(Write("case.yml", c.yaml));
    ASSERT_TRUE(loaded.security) << c.yaml << ": " << loaded.error;
    EXPECT_EQ(loaded.security->tls != nullptr, c.tls) << c.yaml;
    EXPECT_EQ(loaded.security->Authenticates(), c.authenticates) << c.yaml;
  }
}

TEST(WebSecurity, NamesTheFileOnEveryError) {
  ASSERT_FALSE(TestCertificates::Folder().empty());
  const std::string bad_yaml = Write("bad-key.yml", "tls_server_config:\n  cert_file: x\n");
  EXPECT_EQ(LoadWebSecurity(bad_yaml).error,
            bad_yaml + ": line 2: tls_server_config needs both cert_file and key_file");
  // server.crt exists beside this file, so the key is the one thing that fails. Unlike the case
  // above, the YAML is valid and the error arises when the key file is read, so it carries no line
  // number.
  const std::string missing_key =
      Write("missing-key.yml", "tls_server_config:\n  cert_file: server.crt\n  key_file: no.key\n");
  EXPECT_EQ(LoadWebSecurity(missing_key).error,
            missing_key + ": key_file " + TestCertificates::File("no.key") +
                ": cannot read the file: No such file or directory");
}

TEST(WebSecurity, AReloadThatFailsKeepsTheLoadBefore) {
  ASSERT_FALSE(TestCertificates::Folder().empty());
  const std::string plain = "basic_auth_users:\n  prometheus: " + std::string(kHash) + "\n";
  const std::string path = Write("reloaded.yml", plain);
  boost::asio::io_context context;
  WebSecuritySource source(path, LoadWebSecurity(path).security, context);
  // Holding this pointer keeps the first load alive after the source has moved on, which the last
  // check depends on.
  const std::shared_ptr<const WebSecurity> first = source.Current();
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->tls);

  Write("reloaded.yml", plain + "tls_server_config:\n  cert_file: server.crt\n");
  EXPECT_EQ(source.Reload(),
            path + ": line 4: tls_server_config needs both cert_file and key_file");
  // This compares pointers: the failed reload must leave the very same object in place, not an
  // equal one.
  EXPECT_EQ(source.Current(), first);

  Write("reloaded.yml",
        plain + "tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n");
  // An empty text is how Reload reports success.
  EXPECT_EQ(source.Reload(), "");
  ASSERT_NE(source.Current(), first);
  EXPECT_TRUE(source.Current()->tls);
  // What a connection took before stays whole.
  EXPECT_TRUE(first->passwords->enabled());
}

TEST(WebSecurity, AuthorizesAtOnceOrOffTheLoopAsTheHashAsks) {
  ASSERT_FALSE(TestCertificates::Folder().empty());
  const std::string path =
      Write("users.yml", std::string("basic_auth_users:\n  prometheus: ") + kHash + "\n");
  // Declared before the source, so that it is destroyed after it.
  boost::asio::io_context context;
  WebSecuritySource source(path, LoadWebSecurity(path).security, context);
  // The reference outlives the pointer that Current() returned because the source still holds the
  // load. A Reload in this test could end that.
  const WebSecurity& users = *source.Current();
  // "Basic " and base 64 of prometheus:secret and of prometheus:guess.
  const std::string right = "Basic cHJvbWV0aGV1czpzZWNyZXQ=";
  const std::string wrong = "Basic cHJvbWV0aGV1czpndWVzcw==";
  // Two threads hash: the outcomes may come in either order.
  std::optional<Authorization> right_later;
  std::optional<Authorization> wrong_later;
  // Handed to the calls that must answer at once; if it is ever run, the test fails.
  const auto unused = [](Authorization) { ADD_FAILURE() << "an answer at once came later too"; };

  EXPECT_EQ(source.Authorize(users, std::nullopt, unused), Authorization::kRefuse);
  EXPECT_EQ(source.Authorize(users, "Bearer x", unused), Authorization::kRefuse);
  // An empty return means that the answer comes later, through the callback, while the context
  // runs.
  EXPECT_EQ(source.Authorize(users, right, [&](Authorization a) { right_later = a; }),
            std::nullopt);
  EXPECT_EQ(source.Authorize(users, wrong, [&](Authorization a) { wrong_later = a; }),
            std::nullopt);
  // run_one gives 0 once the context has no work left, so the loop can also end without both
  // answers, and the checks below then fail.
  while (!(right_later && wrong_later) && context.run_one() != 0) {
  }
  EXPECT_EQ(right_later, Authorization::kPass);
  EXPECT_EQ(wrong_later, Authorization::kRefuse);
  // The pair that passed passes at once from then on; the wrong one still
  // costs a hash.
  EXPECT_EQ(source.Authorize(users, right, unused), Authorization::kPass);
  // Nobody waits for this answer, as the context is not run again, so the callback captures
  // nothing.
  EXPECT_EQ(source.Authorize(users, wrong, [](Authorization) {}), std::nullopt);

  const std::string open_path = Write("open.yml", "");
  const std::shared_ptr<const WebSecurity> open = LoadWebSecurity(open_path).security;
  ASSERT_TRUE(open);
  // Authorize judges by the load passed to it, not by the source's current one: here a load
  // without users lets a request without a header pass.
  EXPECT_EQ(source.Authorize(*open, std::nullopt, unused), Authorization::kPass);
}

}  // namespace
}  // namespace ohmlet::exporter
