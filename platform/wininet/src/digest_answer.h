// Answering a Digest challenge (RFC 7616, and RFC 2069 when the challenge offers no qop): every
// Digest answer a request sends to a server is this one, never libcurl's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "transfer_plan.h"

namespace wininet {

struct DigestRequest {
  std::string_view method;
  std::string_view uri;   // the request target as sent
  std::string_view body;  // for qop auth-int
  std::string_view cnonce;
};

// The Authorization (or Proxy-Authorization) value answering `challenge` with `credentials`, for
// the nonce's first use (with userhash=true the user name goes out hashed); nothing when the
// challenge is no Digest one, has no nonce, or asks for what is not built here (an algorithm
// other than MD5, SHA-256 and SHA-512-256 and their -sess forms, a qop other than auth and
// auth-int).
std::optional<std::string> AnswerDigest(std::string_view challenge, const Credentials& credentials,
                                        const DigestRequest& request);

// A fresh client nonce: 16 random bytes in hexadecimal.
std::string NewClientNonce();

}  // namespace wininet
