// The web configuration file's reader: what each part of the format sets,
// and the one-line error of every kind of bad file.
#include "exporter/web_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_file.h"

namespace ohmlet::exporter {
namespace {

// A hash that Debian's mkpasswd -m bcrypt wrote, of "secret".
constexpr const char* kHash = "$2b$05$uQ.looeBbs5n5rgciNAWpOGISQYVCjRFx6TaQHsGMoi7QtCKTsJWq";

// ParseWebConfig gets the text and the path as separate arguments, so the test creates no file.
// The path serves to place relative names: "ca/clients.crt" read from /etc/ohmlet/web.yml becomes
// /etc/ohmlet/ca/clients.crt, while the absolute key_file comes back untouched.
TEST(WebConfig, ReadsEverySettingAndFindsRelativeFilesBesideTheFile) {
  // The raw strings break off around kHash so that the same constant stands once in single quotes
  // and once bare. Both spellings have to give the same users list, and the second name is quoted
  // and holds blanks.
  const std::string yaml = std::string(R"(# TLS and two users
tls_server_config:
  cert_file: server.crt
  key_file: /etc/ssl/private/server.key
  client_auth_type: RequireAndVerifyClientCert
  client_ca_file: ca/clients.crt
  min_version: TLS13
basic_auth_users:
  prometheus: ')") + kHash +
                           R"('
  "name with blanks": )" + kHash +
                           "\n";
  const WebConfigResult read = ParseWebConfig(yaml, "/etc/ohmlet/web.yml");
  // These are ASSERTs because the lines below dereference the config and the settings inside it,
  // which must not happen when either is empty.
  ASSERT_TRUE(read.config) << read.error;
  ASSERT_TRUE(read.config->tls);
  const TlsSettings& tls = *read.config->tls;
  EXPECT_EQ(tls.cert_file, "/etc/ohmlet/server.crt");
  EXPECT_EQ(tls.key_file, "/etc/ssl/private/server.key");
  EXPECT_EQ(tls.client_ca_file, "/etc/ohmlet/ca/clients.crt");
  EXPECT_EQ(tls.client_auth, ClientAuth::kRequireAndVerifyClientCert);
  EXPECT_EQ(tls.min_version, TlsVersion::kTls13);
  // The size is asserted before the indexing below. Users keep the file's order, so prometheus is
  // at 0 and the quoted name at 1.
  ASSERT_EQ(read.config->users.size(), 2u);
  EXPECT_EQ(read.config->users[0].name, "prometheus");
  EXPECT_EQ(read.config->users[0].bcrypt_hash, kHash);
  EXPECT_EQ(read.config->users[1].name, "name with blanks");

  // A file named without a folder keeps its relative paths as they are.
  const WebConfigResult here =
      ParseWebConfig("tls_server_config: {cert_file: a.crt, key_file: a.key}", "web.yml");
  ASSERT_TRUE(here.config) << here.error;
  EXPECT_EQ(here.config->tls->cert_file, "a.crt");
  // Neither key stands in this text, so these two lines pin the defaults: no client certificate
  // asked for, and TLS 1.2 as the lowest version.
  EXPECT_EQ(here.config->tls->client_auth, ClientAuth::kNoClientCert);
  EXPECT_EQ(here.config->tls->min_version, TlsVersion::kTls12);
}

TEST(WebConfig, EachClientAuthTypeByItsName) {
  const struct {
    const char* name;
    ClientAuth auth;
  } cases[] = {
      {"NoClientCert", ClientAuth::kNoClientCert},
      {"RequestClientCert", ClientAuth::kRequestClientCert},
      {"RequireAnyClientCert", ClientAuth::kRequireAnyClientCert},
      {"VerifyClientCertIfGiven", ClientAuth::kVerifyClientCertIfGiven},
      {"RequireAndVerifyClientCert", ClientAuth::kRequireAndVerifyClientCert},
  };
  for (const auto& c : cases) {
    // A client_ca_file stands in all five texts because VerifyClientCertIfGiven and
    // RequireAndVerifyClientCert are refused without one. It also shows that the types which do
    // not verify accept the key beside them.
    const WebConfigResult read = ParseWebConfig(
        std::string("tls_server_config:\n  cert_file: c\n  key_file: k\n  client_ca_file: ca\n"
                    "  client_auth_type: ") +
            c.name + "\n",
        "web.yml");
    ASSERT_TRUE(read.config) << c.name << ": " << read.error;
    EXPECT_EQ(read.config->tls->client_auth, c.auth) << c.name;
  }
}

// A key without a value and an empty text both count as not given. With cert_file and key_file
// both empty, the section is therefore the same as no section: TLS stays off and there is no
// error, whereas giving just one of the two is refused in the next test.
TEST(WebConfig, FilesThatTurnNothingOn) {
  for (const char* yaml : {"", "# nothing yet\n", "tls_server_config:\n", "basic_auth_users: {}\n",
                           "tls_server_config:\n  cert_file:\n  key_file: ''\n"}) {
    const WebConfigResult read = ParseWebConfig(yaml, "web.yml");
    ASSERT_TRUE(read.config) << yaml << ": " << read.error;
    EXPECT_FALSE(read.config->tls) << yaml;
    EXPECT_TRUE(read.config->users.empty()) << yaml;
  }
}

TEST(WebConfig, RefusesABadFileInOneLineNamingTheFile) {
  // A std::string copy, since two plain character pointers cannot be joined with + in the rows
  // below.
  const std::string hash = kHash;
  // Errors are compared whole, so a changed word breaks a row. Keys such as 'max_version' and
  // 'rate_limit' are recognised but not taken, and get another message than the misspelt
  // 'certfile'. The bcrypt error names the user and leaves out the value, so a plain password
  // typed there is not repeated.
  const struct {
    std::string yaml;
    const char* error;
  } cases[] = {
      {"tls_config:\n  cert_file: a\n", "web.yml: line 1: unknown key 'tls_config' in the file"},
      {"tls_server_config:\n  certfile: a\n",
       "web.yml: line 2: unknown key 'certfile' in tls_server_config"},
      {"tls_server_config:\n  cert: |\n    PEM\n",
       "web.yml: line 2: key 'cert' in tls_server_config is not taken by this exporter"},
      {"tls_server_config:\n  cert_file: a\n  key_file: b\n  max_version: TLS13\n",
       "web.yml: line 4: key 'max_version' in tls_server_config is not taken by this exporter"},
      {"http_server_config:\n  http2: false\n",
       "web.yml: line 1: key 'http_server_config' in the file is not taken by this exporter"},
      {"rate_limit:\n  burst: 20\n",
       "web.yml: line 1: key 'rate_limit' in the file is not taken by this exporter"},
      {"basic_auth_users:\n  alice: secret\n",
       "web.yml: line 2: the password hash of user 'alice' is not a bcrypt hash ($2b$ or $2y$, as "
       "mkpasswd -m bcrypt or htpasswd -B write it)"},
      {"basic_auth_users:\n  alice: $1$abc$0123456789abcdefghijkl\n",
       "web.yml: line 2: the password hash of user 'alice' is not a bcrypt hash ($2b$ or $2y$, as "
       "mkpasswd -m bcrypt or htpasswd -B write it)"},
      {"basic_auth_users:\n  alice: [" + hash + "]\n",
       "web.yml: line 2: the password hash of user 'alice' is not a bcrypt hash ($2b$ or $2y$, as "
       "mkpasswd -m bcrypt or htpasswd -B write it)"},
      {"basic_auth_users:\n  - alice\n",
       "web.yml: line 2: basic_auth_users must be a mapping of keys to values"},
      {"basic_auth_users:\n  alice: " + hash + "\n  alice: " + hash + "\n",
       "web.yml: line 3: key 'alice' appears twice in basic_auth_users"},
      {"tls_server_config:\n  cert_file: a\n  key_file: b\n  cert_file: c\n",
       "web.yml: line 4: key 'cert_file' appears twice in tls_server_config"},
      {"tls_server_config:\n  cert_file: [a, b]\n", "web.yml: line 2: cert_file must be a text"},
      {"tls_server_config:\n  cert_file: a\n",
       "web.yml: line 2: tls_server_config needs both cert_file and key_file"},
      {"tls_server_config:\n  key_file: a\n  client_auth_type: RequireAnyClientCert\n",
       "web.yml: line 2: tls_server_config needs both cert_file and key_file"},
      {"tls_server_config:\n  cert_file: a\n  key_file: b\n  client_auth_type: RequireAndVerify\n",
       "web.yml: line 4: client_auth_type 'RequireAndVerify' is none of NoClientCert, "
       "RequestClientCert, RequireAnyClientCert, VerifyClientCertIfGiven, "
       "RequireAndVerifyClientCert"},
      {"tls_server_config:\n  cert_file: a\n  key_file: b\n"
       "  client_auth_type: RequireAndVerifyClientCert\n",
       "web.yml: line 2: client_auth_type RequireAndVerifyClientCert needs client_ca_file to "
       "verify with"},
      {"tls_server_config:\n  cert_file: a\n  key_file: b\n"
       "  client_auth_type: VerifyClientCertIfGiven\n",
       "web.yml: line 2: client_auth_type VerifyClientCertIfGiven needs client_ca_file to verify "
       "with"},
      {"tls_server_config:\n  cert_file: a\n  key_file: b\n  min_version: TLS11\n",
       "web.yml: line 4: min_version TLS11 is older than this exporter speaks: TLS12 or TLS13"},
      {"tls_server_config:\n  cert_file: a\n  key_file: b\n  min_version: 1.3\n",
       "web.yml: line 4: min_version '1.3' is neither TLS12 nor TLS13"},
      {"- tls_server_config\n", "web.yml: line 1: the file must be a mapping of keys to values"},
      {"tls_server_config: [\n", "web.yml: line 2: not YAML: end of sequence flow not found"},
      {"tls_server_config:\n  cert_file: a\n key_file: b\n",
       "web.yml: line 3: not YAML: end of map not found"},
      {"basic_auth_users: alice: x\n", "web.yml: line 1: not YAML: illegal map value"},
  };
  for (const auto& c : cases) {
    const WebConfigResult read = ParseWebConfig(c.yaml, "web.yml");
    EXPECT_FALSE(read.config) << c.yaml;
    EXPECT_EQ(read.error, c.error) << c.yaml;
  }
}

TEST(WebConfig, ReadsTheFileAndSaysWhyItCannot) {
  const std::string folder = testing::UniqueTempPath("web-config");
  std::filesystem::create_directory(folder);
  const std::string path = folder + "/web.yml";
  // The unnamed stream closes at the end of this statement, so the text is on disk before
  // ReadWebConfig opens the file.
  std::ofstream(path) << "basic_auth_users:\n  alice: " << kHash << "\n";
  const WebConfigResult read = ReadWebConfig(path);
  ASSERT_TRUE(read.config) << read.error;
  EXPECT_EQ(read.config->users.size(), 1u);

  EXPECT_EQ(ReadWebConfig(folder + "/missing.yml").error,
            folder + "/missing.yml: cannot read the file: No such file or directory");
  // On Linux a folder can be opened for reading and fails at the read itself, so this case is
  // checked apart from the missing file.
  EXPECT_EQ(ReadWebConfig(folder).error, folder + ": is a folder");
  // Removal comes last because the check above needs the folder to exist.
  std::filesystem::remove_all(folder);
}

TEST(WebConfig, KnowsABcryptHashByItsForm) {
  const std::string hash = kHash;
  // The sample is 60 characters: "$2b$" is 4, the cost "05$" is 3, and 53 of salt and digest
  // follow. So substr(4) swaps the variant and substr(7) the cost too, which must be two digits
  // from 04 to 31. The "$5$" row is also 60 long, 20 of prefix and 40 of the sample, so its length
  // does not give it away.
  const struct {
    std::string hash;
    bool bcrypt;
  } cases[] = {
      {hash, true},
      {"$2y$" + hash.substr(4), true},
      {"$2a$" + hash.substr(4), true},
      {"$2b$04$" + hash.substr(7), true},
      {"$2b$31$" + hash.substr(7), true},
      {"$2x$" + hash.substr(4), false},  // the old flawed variant
      {"$2b$03$" + hash.substr(7), false},
      {"$2b$32$" + hash.substr(7), false},
      {"$2b$5$" + hash.substr(7), false},
      {hash.substr(0, 59), false},
      {hash + "A", false},
      {hash.substr(0, 59) + "+", false},
      {"$5$rounds=5000$salt$" + hash.substr(20), false},
      {"", false},
  };
  // Form alone is judged: with its cost changed to 04 the text is no longer the hash of "secret",
  // yet it still counts as bcrypt.
  for (const auto& c : cases) EXPECT_EQ(IsBcryptHash(c.hash), c.bcrypt) << c.hash;
}

}  // namespace
}  // namespace ohmlet::exporter
