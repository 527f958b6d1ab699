// Which schemes libcurl may answer a server's or a proxy's challenges with.
#pragma once

#include <string>
#include <vector>

namespace wininet {

// True when one of the challenges is a Negotiate one.
bool OffersNegotiate(const std::vector<std::string>& challenges);

// The scheme a set of known challenges is answered with, as a CURLAUTH_ mask. A connection-bound
// scheme is named alone, so its first message goes out with the request: Negotiate when offered
// and `ticket` (the user has a Kerberos ticket), else NTLM when offered. Then Digest over Basic.
// Negotiate without a ticket, or no known scheme, gives CURLAUTH_ANY. Other schemes are passed
// over.
long AuthSchemesFor(const std::vector<std::string>& challenges, bool ticket);

// `ticket`: the user holds a Kerberos ticket (see HasNegotiateTicket); without one, Negotiate is
// never among the schemes libcurl may pick after a probe, so NTLM is.

// What libcurl may answer a server with: one scheme named above (Basic, NTLM, Negotiate) at
// once; otherwise only the connection-bound schemes, after a probe without credentials. Digest is
// always the layer's own answer (libcurl's fails for SHA-512-256 and answers stale=true
// challenges without end), and an unknown Basic one is answered after the probe's 401 comes back,
// so that a server offering both gets Digest.
long LibcurlServerSchemesFor(const std::vector<std::string>& challenges, bool ticket);

// What libcurl may use for proxy credentials: one scheme named above, at once; anything else it
// negotiates after a probe.
long LibcurlProxySchemesFor(const std::vector<std::string>& challenges, bool ticket);

// True when libcurl sends the first request of `schemes` without credentials (a probe): a mask
// of more than one scheme.
bool ProbesFirst(long schemes);

}  // namespace wininet
