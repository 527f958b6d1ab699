// Client certificates: what a server that asks for one gets, and what the request then gives.
#include <gtest/gtest.h>

#include "request_support.h"

namespace orvane_test {
namespace {

enum class Given {
  kNone,
  kWrong,
  kPem,
  kCombinedPem,
  kEncryptedKey,
  kEncryptedKeyNoPassword,
  kEncryptedKeyWrongPassword,
  kPkcs12
};

// Sets only what the case calls for and clears nothing: kNone leaves earlier settings in place,
// and kCombinedPem or kPkcs12 would leave an earlier key path. A caller that reuses a component
// has to reset it first.
void Present(TOrvane& c, Given given) {
  const fixtures::ClientCertificates& client = fixtures::StartNginx().client;
  switch (given) {
    case Given::kNone:
      return;
    case Given::kWrong:
      c.SetClientCertificate(client.wrong_certificate);
      c.SetClientKey(client.wrong_key);
      return;
    case Given::kPem:
      c.SetClientCertificate(client.certificate);
      c.SetClientKey(client.key);
      return;
    case Given::kCombinedPem:
      // No key path is set, so this one file has to supply the key as well.
      c.SetClientCertificate(client.combined);
      return;
    // The three cases share certificate and key file and differ only in the password: the right
    // one, none, or a wrong one.
    case Given::kEncryptedKey:
    case Given::kEncryptedKeyNoPassword:
    case Given::kEncryptedKeyWrongPassword:
      c.SetClientCertificate(client.certificate);
      c.SetClientKey(client.encrypted_key);
      if (given == Given::kEncryptedKey) c.SetClientKeyPassword(client.password);
      if (given == Given::kEncryptedKeyWrongPassword) c.SetClientKeyPassword("wrong");
      return;
    case Given::kPkcs12:
      // A PKCS#12 file carries certificate and key together, so only its password is added.
      c.SetClientCertificate(client.pkcs12);
      c.SetClientKeyPassword(client.password);
      return;
  }
}

// A row expects either a completed request, described by status and body, or a failed one,
// described by error; a nonzero error makes the test skip the other two.
struct CertificateCase {
  const char* name;
  bool handshakeRefusing;  // openssl s_server, which ends the handshake; else nginx
  Given given;
  int status;        // of a request that completed
  const char* body;  // a text the body holds
  DWORD error;       // LastError of one that failed (status then 0)
};

void PrintTo(const CertificateCase& each, std::ostream* out) {
  *out << each.name;
}

// The same missing or strange certificate ends differently by server: nginx finishes the handshake
// and answers 400, so the request completes, while the refusing server makes it fail with an
// error. The two rows with an unusable key go to nginx, which would have answered even without a
// certificate, so their error comes from the client's side.
const CertificateCase kCases[] = {
    {"NginxWithoutCertificate", false, Given::kNone, 400, "No required SSL certificate", 0},
    {"NginxWithAStrangersCertificate", false, Given::kWrong, 400, "The SSL certificate error", 0},
    {"NginxWithPemFiles", false, Given::kPem, 200, "", 0},
    {"NginxWithOnePemFile", false, Given::kCombinedPem, 200, "", 0},
    {"NginxWithAnEncryptedKey", false, Given::kEncryptedKey, 200, "", 0},
    {"NginxWithPkcs12", false, Given::kPkcs12, 200, "", 0},
    {"EncryptedKeyWithoutPassword", false, Given::kEncryptedKeyNoPassword, 0, "",
     ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {"EncryptedKeyWithAWrongPassword", false, Given::kEncryptedKeyWrongPassword, 0, "",
     ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {"RefusedWithoutCertificate", true, Given::kNone, 0, "",
     ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED},
    {"RefusedWithAStrangersCertificate", true, Given::kWrong, 0, "",
     ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED},
    {"AcceptedAtTheHandshake", true, Given::kPem, 200, "", 0},
    {"AcceptedAtTheHandshakeFromPkcs12", true, Given::kPkcs12, 200, "", 0},
};

class ClientCertificate : public RequestTest,
                          public ::testing::WithParamInterface<std::tuple<CertificateCase, bool>> {
};

TEST_P(ClientCertificate, ServerGetsWhatIsGiven) {
  const auto& [each, async] = GetParam();
  const auto& nginx = fixtures::StartNginx();
  const int port = each.handshakeRefusing ? fixtures::StartCertificateRequiringServer().port
                                          : nginx.https_client_cert_port;
  c->SetURL("https://localhost:" + std::to_string(port) + nginx.File(1000));
  // With exceptions off, a failure is reported through LastError and OnError, which the checks
  // below read.
  c->SetRaiseExceptions(false);
  Present(*c, each.given);
  TCountingHandler complete, errors;
  c->SetOnRequestComplete(complete.Event());
  c->SetOnError(errors.Event());
  if (async) {
    ASSERT_TRUE(c->Start(false));
    // Waits for either outcome, since a failing case may never reach OnRequestComplete.
    ASSERT_TRUE(PumpUntil([&] { return complete.calls + errors.calls > 0; }));
  } else {
    // The result is not asserted because some rows expect the request to fail.
    c->StartSync();
  }
  if (each.error != 0) {
    EXPECT_EQ(c->LastError(), each.error) << TableText(c->LastError());
    // A failure is reported exactly once, in both modes.
    EXPECT_EQ(errors.calls, 1);
    return;
  }
  EXPECT_EQ(c->LastError(), 0u) << TableText(c->LastError());
  EXPECT_EQ(c->StatusCode(), each.status);
  // Only nginx serves the pattern file; the other server's reply is judged by its status.
  if (each.status == 200 && !each.handshakeRefusing) {
    EXPECT_EQ(BodyOf(*c), fixtures::Pattern(0, 1000));
  }
  // An empty expected text is found at position 0, so rows without one pass here.
  EXPECT_NE(BodyOf(*c).find(each.body), std::string::npos) << BodyOf(*c);
}

// Twelve rows in two modes make 24 tests, with names such as NginxWithPemFilesAsync.
INSTANTIATE_TEST_SUITE_P(Cases, ClientCertificate,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Async" : "Sync");
                         });

// A kept connection opened with one certificate never serves a request with another, or none.
TEST_F(RequestTest, KeptConnectionKeepsToItsCertificate) {
  const auto& nginx = fixtures::StartNginx();
  c->SetURL("https://localhost:" + std::to_string(nginx.https_client_cert_port) + nginx.File(10));
  Present(*c, Given::kPem);
  ASSERT_TRUE(c->StartSync());
  EXPECT_EQ(c->StatusCode(), 200);
  // The URL stays the same, so only the certificate tells the kept connection apart from the one
  // needed now.
  Present(*c, Given::kWrong);
  ASSERT_TRUE(c->StartSync());
  // Over the kept connection the server would still see the first certificate and answer 200.
  EXPECT_EQ(c->StatusCode(), 400);
  // Emptied by hand because Present with kNone would leave the wrong pair in place.
  c->SetClientCertificate("");
  c->SetClientKey("");
  ASSERT_TRUE(c->StartSync());
  EXPECT_EQ(c->StatusCode(), 400);
  // The status is 400 for a wrong certificate too; only this text shows that none was sent, and so
  // that the second connection was not reused either.
  EXPECT_NE(BodyOf(*c).find("No required SSL certificate"), std::string::npos) << BodyOf(*c);
}

}  // namespace
}  // namespace orvane_test
