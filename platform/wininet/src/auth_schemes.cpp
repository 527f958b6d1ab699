#include "auth_schemes.h"

#include <curl/curl.h>

#include "credential_challenge.h"

namespace wininet {
namespace {

long OfferedSchemes(const std::vector<std::string>& challenges) {
  long offered = 0;
  for (const std::string& challenge : challenges) {
    const std::string scheme = SchemeOf(challenge);
    if (scheme == "basic") offered |= CURLAUTH_BASIC;
    if (scheme == "digest") offered |= CURLAUTH_DIGEST;
    if (scheme == "ntlm") offered |= CURLAUTH_NTLM;
    if (scheme == "negotiate") offered |= CURLAUTH_NEGOTIATE;
  }
  return offered;
}

bool IsNamedAlone(long schemes) {
  return schemes == CURLAUTH_BASIC || schemes == CURLAUTH_NTLM || schemes == CURLAUTH_NEGOTIATE;
}

}  // namespace

bool OffersNegotiate(const std::vector<std::string>& challenges) {
  return (OfferedSchemes(challenges) & CURLAUTH_NEGOTIATE) != 0;
}

long AuthSchemesFor(const std::vector<std::string>& challenges, bool ticket) {
  const long offered = OfferedSchemes(challenges);
  if ((offered & CURLAUTH_NEGOTIATE) != 0 && ticket) return CURLAUTH_NEGOTIATE;
  if ((offered & CURLAUTH_NTLM) != 0) return CURLAUTH_NTLM;
  if ((offered & CURLAUTH_NEGOTIATE) != 0) return CURLAUTH_ANY;
  if ((offered & CURLAUTH_DIGEST) != 0) return CURLAUTH_DIGEST;
  return offered != 0 ? offered : CURLAUTH_ANY;
}

long LibcurlServerSchemesFor(const std::vector<std::string>& challenges, bool ticket) {
  constexpr long kConnectionBound = CURLAUTH_ANY & ~(CURLAUTH_BASIC | CURLAUTH_DIGEST);
  const long schemes = AuthSchemesFor(challenges, ticket);
  if (IsNamedAlone(schemes)) return schemes;
  return ticket ? kConnectionBound : kConnectionBound & ~CURLAUTH_NEGOTIATE;
}

long LibcurlProxySchemesFor(const std::vector<std::string>& challenges, bool ticket) {
  const long schemes = AuthSchemesFor(challenges, ticket);
  if (IsNamedAlone(schemes)) return schemes;
  constexpr long kAny = static_cast<long>(CURLAUTH_ANY);
  return ticket ? kAny : kAny & ~CURLAUTH_NEGOTIATE;
}

bool ProbesFirst(long schemes) {
  return (schemes & (schemes - 1)) != 0;
}

}  // namespace wininet
