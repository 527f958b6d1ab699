/*
 * Builds the header value that answers a Digest challenge. AnswerDigest first reads the nonce,
 * algorithm and qop and gives up if one of them cannot be served. It then hashes the credentials
 * (ha1) and the request (ha2), joins both with the nonce into the response hash, and writes out
 * the fields the server needs to repeat the sum. The caller supplies the cnonce, for which
 * NewClientNonce makes random text.
 */
#include "digest_answer.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>

#include "credential_challenge.h"
#include "text.h"

namespace wininet {
namespace {

// Goes both into the response hash and out as nc; the two must match, or the server computes
// another response.
constexpr std::string_view kFirstUse = "00000001";

std::string Hex(const unsigned char* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return text;
}

struct Algorithm {
  const EVP_MD* digest;
  bool session;  // the -sess form: HA1 covers the nonces too
};

// "MD5-sess" is cut to "MD5" with session set; a bare "-sess" keeps its name and is refused. An
// empty name means MD5, the default when a challenge names no algorithm.
std::optional<Algorithm> AlgorithmNamed(std::string_view name) {
  const bool session = name.size() > 5 && EqualsIgnoringCase(name.substr(name.size() - 5), "-sess");
  if (session) name.remove_suffix(5);
  if (name.empty() || EqualsIgnoringCase(name, "MD5")) return Algorithm{EVP_md5(), session};
  if (EqualsIgnoringCase(name, "SHA-256")) return Algorithm{EVP_sha256(), session};
  if (EqualsIgnoringCase(name, "SHA-512-256")) return Algorithm{EVP_sha512_256(), session};
  return std::nullopt;
}

// The buffer fits the largest digest; size tells how much was filled, so MD5's 16 bytes give 32
// digits.
std::string Hash(const EVP_MD* digest, std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned size = 0;
  EVP_Digest(text.data(), text.size(), out.data(), &size, digest, nullptr);
  return Hex(out.data(), size);
}

// "auth" where offered, else "auth-int"; "" for a challenge without qop; nothing for others.
std::optional<std::string> QopFor(std::string_view offered) {
  if (offered.empty()) return std::string();
  bool integrity = false;
  while (!offered.empty()) {
    const size_t comma = offered.find(',');
    std::string_view option = offered.substr(0, comma);
    while (!option.empty() && (option.front() == ' ' || option.front() == '\t')) {
      option.remove_prefix(1);
    }
    while (!option.empty() && (option.back() == ' ' || option.back() == '\t'))
      option.remove_suffix(1);
    if (EqualsIgnoringCase(option, "auth")) return std::string("auth");
    // Only remembered, because a later "auth" still wins: "auth-int, auth" gives "auth".
    integrity = integrity || EqualsIgnoringCase(option, "auth-int");
    offered = comma == std::string_view::npos ? "" : offered.substr(comma + 1);
  }
  if (integrity) return std::string("auth-int");
  return std::nullopt;
}

// Escapes quotes and backslashes for the header, so a"b becomes "a\"b". The hashes take the
// unescaped text.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

std::optional<std::string> AnswerDigest(std::string_view challenge, const Credentials& credentials,
                                        const DigestRequest& request) {
  if (SchemeOf(challenge) != "digest") return std::nullopt;
  const std::string nonce = ParameterOf(challenge, "nonce");
  const std::string algorithm_name = ParameterOf(challenge, "algorithm");
  const std::optional<Algorithm> algorithm = AlgorithmNamed(algorithm_name);
  const std::optional<std::string> qop = QopFor(ParameterOf(challenge, "qop"));
  if (nonce.empty() || !algorithm || !qop) return std::nullopt;
  const std::string realm = RealmOf(challenge);
  const auto hash = [&](std::string_view text) { return Hash(algorithm->digest, text); };
  const bool userhash = EqualsIgnoringCase(ParameterOf(challenge, "userhash"), "true");
  // The plain user name is hashed here even with userhash, which changes only the username field
  // sent.
  std::string ha1 = hash(credentials.user + ":" + realm + ":" + credentials.password);
  if (algorithm->session) ha1 = hash(ha1 + ":" + nonce + ":" + std::string(request.cnonce));
  std::string a2 = std::string(request.method) + ":" + std::string(request.uri);
  // auth-int binds the body too, so request.body must hold exactly the bytes that are sent.
  if (*qop == "auth-int") a2 += ":" + hash(request.body);
  const std::string ha2 = hash(a2);
  const std::string response = qop->empty()
                                   ? hash(ha1 + ":" + nonce + ":" + ha2)
                                   : hash(ha1 + ":" + nonce + ":" + std::string(kFirstUse) + ":" +
                                          std::string(request.cnonce) + ":" + *qop + ":" + ha2);
  const std::string username = userhash ? hash(credentials.user + ":" + realm) : credentials.user;
  std::string answer = "Digest username=" + Quoted(username) + ", realm=" + Quoted(realm) +
                       ", nonce=" + Quoted(nonce) + ", uri=" + Quoted(request.uri) +
                       ", response=" + Quoted(response);
  // Repeated in the server's own spelling, and left out when the challenge named none.
  if (!algorithm_name.empty()) answer += ", algorithm=" + algorithm_name;
  if (const std::string opaque = ParameterOf(challenge, "opaque"); !opaque.empty()) {
    answer += ", opaque=" + Quoted(opaque);
  }
  if (userhash) answer += ", userhash=true";
  if (!qop->empty()) {
    answer +=
        ", qop=" + *qop + ", nc=" + std::string(kFirstUse) + ", cnonce=" + Quoted(request.cnonce);
  }
  return answer;
}

// Gives 32 hexadecimal digits, or an empty string when the random generator fails, which a caller
// has to check for.
std::string NewClientNonce() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return {};
  return Hex(bytes.data(), bytes.size());
}

}  // namespace wininet
