// Whether the user holds Kerberos credentials that a Negotiate challenge can be answered with.
#pragma once

namespace wininet {

// True when GSS-API can start a Negotiate exchange as the user: a ticket cache with a valid
// ticket-granting ticket, or a client keytab (KRB5_CLIENT_KTNAME). Reads the credential cache on
// each call; no network traffic.
bool HasNegotiateTicket();

}  // namespace wininet
