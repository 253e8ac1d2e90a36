// ohmlet-exporter run as a process with --web.config.file: a bad file stops
// the start with one line naming it, the warning of an open listener knows
// authentication when it sees it, and basic authentication over plain HTTP
// refuses every request without the right password, with nothing fetched. TLS, client certificates
// and reloads are in prometheus_tls_test.sh, with a real Prometheus as the client.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/exporter/test_certificates.h"
#include "tests/support/child_process.h"
#include "tests/support/raw_http.h"
#include "tests/support/sim_server.h"
#include "tests/support/temp_file.h"

namespace ohmlet {
namespace {

using testing::ChildResult;
using testing::RunChild;
using testing::SimServer;
using testing::TempFile;

// Written by Debian's mkpasswd -m bcrypt, of "secret".
constexpr const char* kHash = "$2b$05$uQ.looeBbs5n5rgciNAWpOGISQYVCjRFx6TaQHsGMoi7QtCKTsJWq";

TEST(OhmletExporterWebConfig, ABadFileStopsTheStartInOneLine) {
  const TempFile unknown("web-yml", "tls_server_config:\n  certfile: server.crt\n");
  const TempFile hash("web-yml", "basic_auth_users:\n  prometheus: secret\n");
  const TempFile no_key("web-yml",
                        "tls_server_config:\n  cert_file: /nonexistent/server.crt\n"
                        "  key_file: /nonexistent/server.key\n");
  const std::string missing = testing::UniqueTempPath("web-yml");
  const struct {
    std::string path;
    std::string err;
  } cases[] = {
      {unknown.path(), unknown.path() + ": line 2: unknown key 'certfile' in tls_server_config"},
      {hash.path(), hash.path() +
                        ": line 2: the password hash of user 'prometheus' is not a bcrypt hash "
                        "($2b$ or $2y$, as mkpasswd -m bcrypt or htpasswd -B write it)"},
      {no_key.path(), no_key.path() +
                          ": cert_file /nonexistent/server.crt: cannot read the file: No such "
                          "file or directory"},
      {missing, missing + ": cannot read the file: No such file or directory"},
  };
  for (const auto& c : cases) {
    const ChildResult result =
        RunChild({OHMLET_EXPORTER, "--listen", "127.0.0.1:0", "--web.config.file", c.path});
    EXPECT_EQ(result.exit_code, 1) << c.path;
    EXPECT_EQ(result.stdout_bytes, "") << "it listened with " << c.path;
    EXPECT_EQ(result.stderr_bytes, "ohmlet-exporter: " + c.err + "\n");
  }
}

TEST(OhmletExporterWebConfig, WarnsOfANetworkListenerOnlyWithoutAuthentication) {
  ASSERT_FALSE(testing::TestCertificates::Folder().empty());
  const std::string tls =
      "tls_server_config:\n  cert_file: " + testing::TestCertificates::File("server.crt") +
      "\n  key_file: " + testing::TestCertificates::File("server.key") + "\n";
  const struct {
    std::string yaml;
    bool warns;
  } cases[] = {
      {"", true},
      {tls, true},
      {tls + "  client_auth_type: RequireAnyClientCert\n", true},
      {tls + "  client_auth_type: RequireAndVerifyClientCert\n  client_ca_file: " +
           testing::TestCertificates::File("ca.crt") + "\n",
       false},
      {std::string("basic_auth_users:\n  prometheus: ") + kHash + "\n", false},
  };
  for (const auto& c : cases) {
    const TempFile config("web-yml", c.yaml);
    // An address of no interface of this machine: the warning comes, or
    // not, and then the exporter cannot listen.
    const ChildResult result = RunChild(
        {OHMLET_EXPORTER, "--listen", "192.0.2.1:9737", "--web.config.file", config.path()});
    EXPECT_EQ(result.exit_code, 1) << c.yaml;
    EXPECT_EQ(result.stderr_bytes.find(": warning: listening on 192.0.2.1") != std::string::npos,
              c.warns)
        << c.yaml << result.stderr_bytes;
    EXPECT_NE(result.stderr_bytes.find("cannot listen on 192.0.2.1:9737"), std::string::npos)
        << result.stderr_bytes;
  }
}

TEST(OhmletExporterWebConfig, BasicAuthenticationRefusesAllButTheRightPassword) {
  const TempFile config("web-yml", std::string("basic_auth_users:\n  prometheus: ") + kHash +
                                       "\n  \"second user\": " + kHash + "\n");
  const SimServer sim;
  testing::BackgroundChild exporter(
      {OHMLET_EXPORTER, "--listen", "127.0.0.1:0", "--web.config.file", config.path()});
  const std::string address = exporter.ReadLine(std::chrono::seconds(10)).value_or("");
  ASSERT_FALSE(address.empty()) << "the exporter did not start";
  const auto get = [&](const std::string& target, const std::string& headers) {
    return testing::RawExchange(address,
                                "GET " + target + " HTTP/1.1\r\nHost: " + address +
                                    "\r\nConnection: close\r\n" + headers + "\r\n",
                                std::chrono::seconds(20))
        .value_or("(no reply)");
  };
  const std::string scrape = "/metrics?target=" + sim.host();
  const std::string challenge =
      "\r\nWWW-Authenticate: Basic realm=\"ohmlet-exporter\", charset=\"UTF-8\"\r\n";
  const struct {
    std::string target;
    std::string headers;
  } refused[] = {
      {scrape, ""},
      {scrape, "Authorization: Basic cHJvbWV0aGV1czpTZWNyZXQ=\r\n"},   // prometheus:Secret
      {scrape, "Authorization: Basic UHJvbWV0aGV1czpzZWNyZXQ=\r\n"},   // Prometheus:secret
      {scrape, "Authorization: Basic bm9ib2R5OnNlY3JldA==\r\n"},       // nobody:secret
      {scrape, "Authorization: Bearer cHJvbWV0aGV1czpzZWNyZXQ=\r\n"},  // another scheme
      {scrape, "Authorization: Basic cHJvbWV0aGV1czpzZWNyZXQ\r\n"},    // unpadded
      {"/metrics", ""},
      {"/", ""},
      {"/nowhere", ""},
  };
  for (const auto& c : refused) {
    const std::string reply = get(c.target, c.headers);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 401 Unauthorized\r\n")) << c.headers << reply;
    EXPECT_NE(reply.find(challenge), std::string::npos) << reply;
  }
  EXPECT_EQ(sim.requests(), "");

  for (const char* user : {"cHJvbWV0aGV1czpzZWNyZXQ=", "c2Vjb25kIHVzZXI6c2VjcmV0"}) {
    const std::string reply = get(scrape, "Authorization: Basic " + std::string(user) + "\r\n");
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
    EXPECT_NE(reply.find("\nohmlet_up 1\n"), std::string::npos) << reply;
  }
  EXPECT_NE(sim.requests(), "");
}

}  // namespace
}  // namespace ohmlet
