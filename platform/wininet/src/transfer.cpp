#include "transfer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <utility>

#include "auth_schemes.h"
#include "digest_answer.h"
#include "engine.h"
#include "error_map.h"
#include "idempotence.h"
#include "name_overrides.h"
#include "negotiate_ticket.h"
#include "redirects.h"
#include "request_target.h"
#include "text.h"
#include "tls.h"
#include "wininet.h"

namespace wininet {
namespace {

constexpr int kMaxRedirects = 10;
constexpr int kStatusUnauthorized = 401;

// Gives the numeric address for status texts. The buffer is zeroed and sized for the longest IPv6
// form, so a family other than the two handled here gives an empty text.
std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
              sizeof text);
  }
  return text;
}

bool HasHeader(const std::vector<std::string>& lines, std::string_view name) {
  return std::any_of(lines.begin(), lines.end(),
                     [name](const std::string& line) { return IsHeaderNamed(line, name); });
}

// libcurl drops a "Name:" line with nothing after the colon; "Name;" sends it with an empty value.
std::string CurlHeaderLine(const std::string& line) {
  // "X-Tag:  " becomes "X-Tag;". For a line without a colon, npos + 1 wraps to 0, so the whole
  // line is searched and comes back unchanged if it holds anything but blanks.
  const size_t colon = line.find(':');
  if (line.find_first_not_of(" \t", colon + 1) != std::string::npos) return line;
  return line.substr(0, colon) + ";";
}

// A Negotiate challenge among `challenges` and a ticket to answer it with.
bool TicketAnswers(const std::vector<std::string>& challenges) {
  return OffersNegotiate(challenges) && HasNegotiateTicket();
}

// Whether Negotiate may be among the schemes for credentials set: the challenges, when known,
// offer it, and the user holds a ticket.
bool TicketMayAnswer(const std::vector<std::string>& known) {
  return (known.empty() || OffersNegotiate(known)) && HasNegotiateTicket();
}

std::vector<std::string> ServerChallengesOf(const Response& response) {
  std::vector<std::string> challenges;
  for (size_t i = 0; const auto value = response.Header("WWW-Authenticate", i); ++i) {
    challenges.emplace_back(*value);
  }
  return challenges;
}

// "HTTP/1.1 100 Continue": a status line whose code is 1xx.
bool IsIntermediateStatusLine(std::string_view line) {
  const size_t space = line.find(' ');
  return space != std::string_view::npos && space + 1 < line.size() && line[space + 1] == '1';
}

std::string StripBrackets(std::string host) {
  // "[::1]" becomes "::1". The size test leaves a bare "[]" as it is rather than producing an
  // empty host.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

}  // namespace

Transfer::Transfer(Engine& engine, std::shared_ptr<ResponseChannel> channel, uint64_t generation,
                   TransferPlan plan, CURLSH* share)
    : engine_(engine),
      channel_(std::move(channel)),
      generation_(generation),
      plan_(std::move(plan)),
      share_(share) {
  url_ = BuildUrl(plan_.secure, plan_.host, plan_.port, plan_.target);
  original_host_ = StripBrackets(plan_.host);
  original_port_ = plan_.port;
  tls_ = TlsPolicy{plan_.extra_ca_file, (plan_.flags & INTERNET_FLAG_IGNORE_CERT_DATE_INVALID) != 0,
                   plan_.ignore_unknown_ca, plan_.client_certificate};
  PlanRoute();
}

void Transfer::SetReceiveBuffer(size_t size) {
  receive_buffer_ = size;
  curl_easy_setopt(easy_.get(), CURLOPT_BUFFERSIZE, static_cast<long>(size));
}

void Transfer::Fail(DWORD error, std::string response_line) {
  channel_->OnFailure(generation_, error, std::move(response_line), INTERNET_FAILURE_UNSPECIFIED,
                      received_blocks_);
}

void Transfer::FailWith(DWORD error, DWORD detail) {
  channel_->OnFailure(generation_, error, {}, detail, received_blocks_);
}

bool Transfer::Prepare() {
  easy_.reset(curl_easy_init());
  if (!easy_) {
    Fail(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  if (!SetCommonOptions() || !ArmHop(DigestAnswerFor(plan_.server_challenges))) {
    Fail(ERROR_INTERNET_INTERNAL_ERROR);
    return false;
  }
  return true;
}

// The header list of one hop: the caller's lines (a line with an empty value is sent empty, which
// libcurl writes as "Name;"), and none of libcurl's own defaults the caller did not ask for. The
// caller's Cookie values go out in the one Cookie line, after the session's cookies.
bool Transfer::SetHeaders() {
  headers_.Clear();
  cookie_text_.clear();
  for (const std::string& line : plan_.headers) {
    if (IsHeaderNamed(line, "Cookie")) {
      const std::string value(TrimBlanks(std::string_view(line).substr(line.find(':') + 1)));
      if (!value.empty()) cookie_text_ += (cookie_text_.empty() ? "" : "; ") + value;
    } else if (!headers_.Append(CurlHeaderLine(line).c_str())) {
      return false;
    }
  }
  if (curl_easy_setopt(easy_.get(), CURLOPT_COOKIE,
                       cookie_text_.empty() ? nullptr : cookie_text_.c_str()) != CURLE_OK) {
    return false;
  }
  if (!HasHeader(plan_.headers, "Accept") && !headers_.Append("Accept:")) return false;
  if (!headers_.Append("Expect:")) return false;
  if (!server_answer_.empty() && !headers_.Append(("Authorization: " + server_answer_).c_str())) {
    return false;
  }
  const bool has_body = !plan_.body.empty() || plan_.method == "POST";
  if (has_body && !HasHeader(plan_.headers, "Content-Type") && !headers_.Append("Content-Type:")) {
    return false;
  }
  return curl_easy_setopt(easy_.get(), CURLOPT_HTTPHEADER, headers_.get()) == CURLE_OK;
}

bool Transfer::SetCommonOptions() {
  CURL* easy = easy_.get();
  const bool keep = (plan_.flags & INTERNET_FLAG_KEEP_CONNECTION) != 0;
  const bool ignore_date = (plan_.flags & INTERNET_FLAG_IGNORE_CERT_DATE_INVALID) != 0;
  const bool options_set =
      curl_easy_setopt(easy, CURLOPT_PRIVATE, this) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text_.data()) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      // "" asks for, and decodes, every coding libcurl knows.
      curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, plan_.decode ? "" : nullptr) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_USERAGENT,
                       plan_.user_agent.empty() ? nullptr : plan_.user_agent.c_str()) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long{plan_.connect_timeout_ms}) ==
          CURLE_OK &&
      // A connection that skipped a certificate check must not serve a request that has it.
      curl_easy_setopt(easy, CURLOPT_FORBID_REUSE,
                       keep && !ignore_date && !tls_.ignore_unknown_ca ? 0L : 1L) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_SHARE, share_) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderData) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_HEADERDATA, this) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBodyData) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, this) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_RESOLVER_START_FUNCTION, OnResolverStart) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_RESOLVER_START_DATA, this) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, Engine::OnCloseSocket) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, &engine_) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, OnPrerequest) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_PREREQDATA, this) == CURLE_OK &&
      ConfigureTls(easy, plan_.flags, tls_) && SetNameOverrides();
  if (!options_set) return false;
  // The session's cookie store (shared) is used unless the request opts out.
  if ((plan_.flags & INTERNET_FLAG_NO_COOKIES) == 0) {
    return curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "") == CURLE_OK;
  }
  return true;
}

bool Transfer::SetNameOverrides() {
  const NameOverrides names = ProcessNameOverrides();
  for (const std::string& entry : names.entries) {
    if (!resolve_.Append(entry.c_str())) return false;
  }
  return curl_easy_setopt(easy_.get(), CURLOPT_RESOLVE, resolve_.get()) == CURLE_OK &&
         curl_easy_setopt(easy_.get(), CURLOPT_IPRESOLVE, names.ip_resolve) == CURLE_OK;
}

bool Transfer::ArmHop(std::string server_answer, bool ticket_answer) {
  current_ = Response{};
  connect_response_ = Response{};
  bad_status_line_ = redirect_pending_ = answer_pending_ = final_delivered_ = false;
  resolving_notified_ = socket_opened_ = sent_reported_ = connected_ = response_started_ = false;
  resend_allowed_ = IsIdempotent(plan_.method, plan_.headers);
  reported_sent_ = last_upload_ = 0;
  header_bytes_ = 0;
  framing_ = ResponseFraming{};
  refused_ = ERROR_SUCCESS;
  error_text_.fill('\0');
  last_activity_ = Clock::now();
  server_answer_ = std::move(server_answer);
  ticket_answer_ = ticket_answer;
  return curl_easy_setopt(easy_.get(), CURLOPT_URL, url_.c_str()) == CURLE_OK && SetMethod() &&
         SetHeaders() && SetCredentials() && SetProxy();
}

bool Transfer::SetMethod() {
  CURL* easy = easy_.get();
  const std::string& method = plan_.method;
  // The handle still carries the previous hop's method. Returning to a plain GET first keeps a
  // POST that was redirected to GET from being sent as a POST again.
  bool ok = curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_NOBODY, 0L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  if (!ok) return false;
  // NOBODY makes libcurl expect no response body. Setting HEAD merely as a custom method would
  // leave it waiting for the bytes Content-Length promises. The early return also means a HEAD
  // sends no body.
  if (method == "HEAD") return curl_easy_setopt(easy, CURLOPT_NOBODY, 1L) == CURLE_OK;
  if (!plan_.body.empty() || method == "POST") {
    // The explicit size lets the body contain zero bytes. POSTFIELDS is not copied, so plan_.body
    // must stay unchanged until the transfer ends.
    ok = curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                          static_cast<curl_off_t>(plan_.body.size())) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_POSTFIELDS, plan_.body.data()) == CURLE_OK;
    if (!ok) return false;
  }
  // POST and a bodyless GET already have the right verb. Others override the verb alone: PUT with
  // a body is a POST named "PUT", DELETE without one is a GET named "DELETE", and a GET with a
  // body needs its name restored.
  if (method == "POST" || (method == "GET" && plan_.body.empty())) return true;
  return curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str()) == CURLE_OK;
}

// The layer's Digest answer to the first Digest challenge of `challenges` it can answer; "" when
// there is none, when the challenge chosen is not Digest, or when no credentials may go out.
std::string Transfer::DigestAnswerFor(const std::vector<std::string>& challenges) const {
  if (!AllowsAuthentication(kStatusUnauthorized) || HasHeader(plan_.headers, "Authorization")) {
    return {};
  }
  if (AuthSchemesFor(challenges, false) != CURLAUTH_DIGEST) return {};
  const std::string cnonce = NewClientNonce();
  if (cnonce.empty()) return {};
  for (const std::string& challenge : challenges) {
    if (auto answer = AnswerDigest(challenge, plan_.server,
                                   {plan_.method, plan_.target, plan_.body, cnonce})) {
      return *answer;
    }
  }
  return {};
}

// libcurl gets the server credentials unless the layer's Digest answer goes out; a Digest
// challenge the layer cannot answer is declined (libcurl answers only Basic and the
// connection-bound schemes). Without credentials, a hop that answers a Negotiate challenge gives
// libcurl an empty user name, which has it use the user's ticket.
bool Transfer::SetCredentials() {
  CURL* easy = easy_.get();
  const bool no_auth = (plan_.flags & INTERNET_FLAG_NO_AUTH) != 0;
  const bool caller_answers = HasHeader(plan_.headers, "Authorization");
  const bool server = !no_auth && !plan_.server.Empty() && server_answer_.empty();
  const bool ticket = !no_auth && plan_.server.Empty() && ticket_answer_;
  const bool proxy = !no_auth && !plan_.proxy.Empty();
  const std::vector<std::string>& known = plan_.server_challenges;
  const long server_schemes = server   ? LibcurlServerSchemesFor(known, TicketMayAnswer(known))
                              : ticket ? CURLAUTH_NEGOTIATE
                                       : CURLAUTH_BASIC;
  proxy_ticket_ = !no_auth && plan_.proxy.Empty() &&
                  !ProxyFor(plan_.proxy_config, plan_.secure, plan_.host).empty() &&
                  HasNegotiateTicket();
  proxy_ticket_offered_ = false;
  // With CURLAUTH_ONLY the first request goes without a token, and only a 407 that offers
  // Negotiate gets one.
  const long proxy_schemes = proxy           ? LibcurlProxySchemesFor(plan_.proxy_challenges,
                                                                      TicketMayAnswer(plan_.proxy_challenges))
                             : proxy_ticket_ ? CURLAUTH_NEGOTIATE | CURLAUTH_ONLY
                                             : CURLAUTH_BASIC;
  probing_ = server && ProbesFirst(server_schemes) && !caller_answers;
  ticket_probe_ = !no_auth && plan_.server.Empty() && !ticket && !caller_answers;
  const char* user = server ? plan_.server.user.c_str() : ticket ? "" : nullptr;
  const char* password = server ? plan_.server.password.c_str() : ticket ? "" : nullptr;
  const char* proxy_user = proxy ? plan_.proxy.user.c_str() : proxy_ticket_ ? "" : nullptr;
  const char* proxy_password = proxy ? plan_.proxy.password.c_str() : proxy_ticket_ ? "" : nullptr;
  return curl_easy_setopt(easy, CURLOPT_USERNAME, user) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_PASSWORD, password) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_HTTPAUTH, server_schemes) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy_user) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy_password) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_PROXYAUTH, proxy_schemes) == CURLE_OK;
}

// libcurl answers the first 407 of a hop that offers Negotiate with the user's ticket; a 407
// after that one is final.
bool Transfer::ProxyTakesTicket(const Response& response) {
  if (!proxy_ticket_ || proxy_ticket_offered_) return false;
  std::vector<std::string> challenges;
  for (size_t i = 0; const auto value = response.Header("Proxy-Authenticate", i); ++i) {
    challenges.emplace_back(*value);
  }
  proxy_ticket_offered_ = OffersNegotiate(challenges);
  return proxy_ticket_offered_;
}

std::string Transfer::PlanRoute() {
  const std::string proxy = ProxyFor(plan_.proxy_config, plan_.secure, plan_.host);
  route_ = proxy.empty() ? plan_.host + ":" + std::to_string(plan_.port) : proxy;
  pool_identity_.clear();
  if (!proxy.empty()) {
    pool_identity_.append(plan_.proxy.user).append(1, '\0').append(plan_.proxy.password);
  }
  pool_identity_.append(1, '\0').append(plan_.extra_ca_file);
  const ClientCertificate& client = plan_.client_certificate;
  pool_identity_.append(1, '\0').append(client.cert_file).append(1, '\0').append(client.key_file);
  return proxy;
}

bool Transfer::SetProxy() {
  // The layer's choice, the no_proxy list already applied: libcurl is given the proxy (or "" for
  // none) and an empty no_proxy list, so it never reads the environment nor matches a host itself.
  const std::string proxy = PlanRoute();
  tunnel_pending_ = plan_.secure && !proxy.empty();
  return curl_easy_setopt(easy_.get(), CURLOPT_PROXY, proxy.c_str()) == CURLE_OK &&
         curl_easy_setopt(easy_.get(), CURLOPT_NOPROXY, "") == CURLE_OK;
}

// Tells whether libcurl has credentials with which to answer this challenge: 401 needs the
// server's, 407 the proxy's. The conditions must match those in SetCredentials.
bool Transfer::AllowsAuthentication(int status_code) const {
  if ((plan_.flags & INTERNET_FLAG_NO_AUTH) != 0) return false;
  if (status_code == 401) return !plan_.server.Empty();
  if (status_code == 407) return !plan_.proxy.Empty();
  return false;
}

// --- callbacks ---

size_t Transfer::OnHeaderData(char* data, size_t size, size_t count, void* self) {
  return static_cast<Transfer*>(self)->HandleHeaderLine(std::string_view(data, size * count));
}

size_t Transfer::OnBodyData(char* data, size_t size, size_t count, void* self) {
  return static_cast<Transfer*>(self)->HandleBody(data, size * count);
}

int Transfer::OnResolverStart(void*, void*, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  // Keeps OnOpenSocket from reporting the name resolution a second time.
  transfer->resolving_notified_ = true;
  transfer->channel_->NotifyText(transfer->generation_, INTERNET_STATUS_RESOLVING_NAME,
                                 transfer->plan_.host);
  // A nonzero value would make libcurl abort the transfer.
  return 0;
}

curl_socket_t Transfer::OnOpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
  auto* transfer = static_cast<Transfer*>(self);
  if (transfer->RefusesResend()) return CURL_SOCKET_BAD;
  const curl_socket_t socket_fd =
      ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (socket_fd == CURL_SOCKET_BAD) return CURL_SOCKET_BAD;
  ResponseChannel& channel = *transfer->channel_;
  const uint64_t generation = transfer->generation_;
  const std::string text = AddressText(&address->addr);
  // A host name that libcurl had cached gives no resolver start: it is reported here.
  if (!transfer->resolving_notified_) {
    transfer->resolving_notified_ = true;
    channel.NotifyText(generation, INTERNET_STATUS_RESOLVING_NAME, transfer->plan_.host);
  }
  if (!transfer->socket_opened_) {
    channel.NotifyText(generation, INTERNET_STATUS_NAME_RESOLVED, text);
    channel.NotifyText(generation, INTERNET_STATUS_CONNECTING_TO_SERVER, text);
  }
  transfer->socket_opened_ = true;
  transfer->last_activity_ = Clock::now();
  transfer->engine_.OnSocketOpened(socket_fd, *transfer);
  return socket_fd;
}

int Transfer::OnPrerequest(void* self, char* primary_ip, char*, int, int local_port) {
  auto* transfer = static_cast<Transfer*>(self);
  if (transfer->RefusesResend()) return CURL_PREREQFUNC_ABORT;
  transfer->HandleConnected(primary_ip, local_port);
  return CURL_PREREQFUNC_OK;
}

// libcurl sends a request again on a fresh connection (or another kept one) when the reused
// connection it went out on closed before any response byte; the server may have acted on it.
bool Transfer::RefusesResend() {
  if (!connected_ || response_started_ || resend_allowed_) return false;
  refused_ = ERROR_INTERNET_CONNECTION_ABORTED;
  return true;
}

void Transfer::HandleConnected(const char* primary_ip, int local_port) {
  // The connection is ready, its tunnel included: no CONNECT response comes on it any more.
  tunnel_pending_ = false;
  response_started_ = false;
  if (socket_opened_) {
    channel_->NotifyText(generation_, INTERNET_STATUS_CONNECTED_TO_SERVER, primary_ip);
  }
  socket_opened_ = false;
  channel_->NotifyStatus(generation_, INTERNET_STATUS_SENDING_REQUEST);
  sent_reported_ = false;
  connected_ = true;
  last_activity_ = Clock::now();
  engine_.OnRequestOut(*this, local_port);
}

void Transfer::ReportRequestSent() {
  if (sent_reported_) return;
  sent_reported_ = true;
  long header_bytes = 0;
  curl_off_t body_bytes = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_REQUEST_SIZE, &header_bytes);
  curl_easy_getinfo(easy_.get(), CURLINFO_SIZE_UPLOAD_T, &body_bytes);
  const curl_off_t total = header_bytes + body_bytes;
  // The totals are cumulative, so the difference is reported: 180 bytes first, then a total of 420
  // after an authentication round, gives 240.
  channel_->NotifyDword(generation_, INTERNET_STATUS_REQUEST_SENT,
                        static_cast<DWORD>(total - reported_sent_));
  reported_sent_ = total;
}

void Transfer::CheckRequestSent() {
  if (!AwaitingRequestSent()) return;
  long header_bytes = 0;
  curl_off_t body_bytes = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_REQUEST_SIZE, &header_bytes);
  curl_easy_getinfo(easy_.get(), CURLINFO_SIZE_UPLOAD_T, &body_bytes);
  // New bytes must have gone out since the last report and the whole body must be uploaded, so a
  // partly sent body isn't reported yet.
  if (header_bytes + body_bytes > reported_sent_ &&
      static_cast<size_t>(body_bytes) >= plan_.body.size()) {
    ReportRequestSent();
  }
}

size_t Transfer::HandleHeaderLine(std::string_view line) {
  last_activity_ = Clock::now();
  response_started_ = true;
  header_bytes_ += line.size();
  if (line.starts_with("HTTP/")) {
    // An intermediate response ("100 Continue") may come before the body has gone out.
    if (!IsIntermediateStatusLine(line)) ReportRequestSent();
    channel_->NotifyStatus(generation_, INTERNET_STATUS_RECEIVING_RESPONSE);
  }
  refused_ = framing_.Check(line);
  if (refused_ != ERROR_SUCCESS) return 0;
  if (!AddResponseLine(current_, line)) {
    bad_status_line_ = true;
    return 0;
  }
  received_blocks_ += line;
  if (current_.complete) HandleHeadersComplete();
  return line.size();
}

void Transfer::HandleHeadersComplete() {
  channel_->NotifyDword(generation_, INTERNET_STATUS_RESPONSE_RECEIVED,
                        static_cast<DWORD>(header_bytes_));
  header_bytes_ = 0;
  const int code = current_.status_code;
  if (code >= 100 && code < 200) {
    channel_->NotifyStatus(generation_, INTERNET_STATUS_INTERMEDIATE_RESPONSE);
    return;
  }
  if (tunnel_pending_) {
    // A response to CONNECT: 2xx opens the tunnel; anything else is kept in case libcurl gives up.
    if (code >= 200 && code < 300) {
      tunnel_pending_ = false;
      connect_response_ = Response{};
    } else {
      connect_response_ = current_;
    }
    return;
  }
  const bool follow = (plan_.flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
  // An empty Location points nowhere: the redirect is the final response, as in curl.
  const std::optional<std::string_view> location = current_.Header("Location");
  if (follow && IsFollowedRedirect(code) && location && !location->empty()) {
    redirect_pending_ = true;
    return;
  }
  if (code == kStatusUnauthorized && AnswersHere(current_)) {
    answer_pending_ = true;
    return;
  }
  // libcurl answers such a challenge itself when it can; the response is final only if a body
  // or the end follows.
  if (AllowsAuthentication(code) || (code == 407 && ProxyTakesTicket(current_))) return;
  DeliverFinal(current_);
}

void Transfer::DeliverFinal(const Response& response) {
  final_delivered_ = true;
  Response final = response;
  final.received_blocks = received_blocks_;
  channel_->OnFinalResponse(generation_, std::move(final), receive_buffer_);
}

size_t Transfer::HandleBody(const char* data, size_t size) {
  last_activity_ = Clock::now();
  if (redirect_pending_ || answer_pending_) return size;
  if (!final_delivered_) DeliverFinal(current_);
  switch (channel_->OnBody(generation_, data, size)) {
    case ResponseChannel::BodyVerdict::kPause:
      paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    case ResponseChannel::BodyVerdict::kTakenAndFull:
      // Stopping before the next chunk spares libcurl from holding back a refused one.
      paused_ = true;
      curl_easy_pause(easy_.get(), CURLPAUSE_RECV);
      break;
    case ResponseChannel::BodyVerdict::kTaken:
    case ResponseChannel::BodyVerdict::kDiscard:
      break;
  }
  return size;
}

// --- end of a hop ---

bool Transfer::FollowRedirect() {
  if (hops_ >= kMaxRedirects) {
    Fail(ERROR_HTTP_REDIRECT_FAILED);
    return false;
  }
  DWORD error = ERROR_SUCCESS;
  const std::string location(*current_.Header("Location"));
  const auto target = ResolveRedirect(url_, plan_.secure, location, plan_.flags, error);
  if (!target) {
    Fail(error);
    return false;
  }
  plan_.method = RedirectMethod(current_.status_code, plan_.method);
  if ((plan_.method == "GET" || plan_.method == "HEAD") && !plan_.body.empty()) {
    // The body stays behind, and the line that describes it with it.
    plan_.body.clear();
    std::erase_if(plan_.headers,
                  [](const std::string& line) { return IsHeaderNamed(line, "Content-Type"); });
  }
  const std::string host = StripBrackets(target->host);
  // Credentials, the caller's own included, never go to another host.
  if (!EqualsIgnoringCase(host, original_host_) || target->port != original_port_) {
    plan_.server = Credentials{};
    std::erase_if(plan_.headers, [](const std::string& line) {
      return IsHeaderNamed(line, "Authorization") || IsHeaderNamed(line, "Cookie");
    });
  }
  ++hops_;
  url_ = target->url;
  plan_.secure = target->secure;
  plan_.host = host;
  plan_.port = target->port;
  plan_.target = target->target;
  channel_->NotifyText(generation_, INTERNET_STATUS_REDIRECT, url_);
  if (!ArmHop({})) {
    Fail(ERROR_INTERNET_INTERNAL_ERROR);
    return false;
  }
  return true;
}

// A 401 to a request that went out without credentials (a probe) is answered once, on the next
// request of the same send: with the layer's Digest answer, or a Basic one from libcurl; or, with
// no credentials set, a Negotiate challenge with the user's ticket, when there is one. A ticket
// goes only to a server that asked for it.
bool Transfer::AnswersHere(const Response& response) {
  if (!ticket_probe_ && (!probing_ || !AllowsAuthentication(kStatusUnauthorized))) return false;
  std::vector<std::string> challenges = ServerChallengesOf(response);
  if (ticket_probe_) {
    pending_ticket_ = TicketAnswers(challenges);
    if (pending_ticket_) plan_.server_challenges = std::move(challenges);
    return pending_ticket_;
  }
  pending_answer_ = DigestAnswerFor(challenges);
  if (pending_answer_.empty() && AuthSchemesFor(challenges, false) != CURLAUTH_BASIC) return false;
  plan_.server_challenges = std::move(challenges);
  return true;
}

bool Transfer::AnswerChallenge() {
  if (!ArmHop(std::move(pending_answer_), std::exchange(pending_ticket_, false))) {
    Fail(ERROR_INTERNET_INTERNAL_ERROR);
    return false;
  }
  return true;
}

// What libcurl reports for an invalid response it detected itself: a header line over its own
// limit as out of memory, a chunk size it cannot parse (or that overflows) as a receive error
// without a system error.
DWORD Transfer::ResponseFault(CURLcode result, long os_errno) const {
  const bool in_headers = !current_.complete;
  if (result == CURLE_OUT_OF_MEMORY && in_headers) return ERROR_INSUFFICIENT_BUFFER;
  if (result == CURLE_RECV_ERROR && os_errno == 0 && !in_headers &&
      std::string_view(error_text_.data()).find("chunked-encoding") != std::string_view::npos) {
    return ERROR_HTTP_INVALID_SERVER_RESPONSE;
  }
  return ERROR_SUCCESS;
}

// A server that asked for a client certificate and then ended the handshake (TLS 1.2), or sent an
// alert in place of the first response (TLS 1.3, where the client's side of the handshake is over
// before the server judges its certificate), refused the certificate given or the want of one.
bool Transfer::RefusedForWantOfCertificate(CURLcode result) const {
  if (!tls_.certificate_requested) return false;
  if (result == CURLE_SSL_CONNECT_ERROR) return true;
  const bool alert = std::string_view(error_text_.data()).find(" alert ") != std::string_view::npos;
  return alert && (result == CURLE_RECV_ERROR || result == CURLE_SEND_ERROR);
}

bool Transfer::Finish(CURLcode result) {
  if (refused_ != ERROR_SUCCESS) {
    Fail(refused_);
    return false;
  }
  if (result == CURLE_OK) {
    if (redirect_pending_) return FollowRedirect();
    if (answer_pending_) return AnswerChallenge();
    if (!current_.complete) {
      Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);
      return false;
    }
    if (!final_delivered_) DeliverFinal(current_);
    channel_->OnBodyEnd(generation_);
    return false;
  }
  if (!final_delivered_ && connect_response_.complete) {
    if (connect_response_.status_code == 407) {
      DeliverFinal(connect_response_);
      channel_->OnBodyEnd(generation_);
    } else {
      Fail(ERROR_INTERNET_EXTENDED_ERROR, connect_response_.status_line);
    }
    return false;
  }
  if (bad_status_line_ || result == CURLE_UNSUPPORTED_PROTOCOL) {
    FailWith(ERROR_HTTP_INVALID_SERVER_RESPONSE, INTERNET_FAILURE_STATUS_LINE);
    return false;
  }
  FailureDetail detail;
  curl_easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO, &detail.os_errno);
  curl_easy_getinfo(easy_.get(), CURLINFO_SSL_VERIFYRESULT, &detail.verify_result);
  if (const DWORD fault = ResponseFault(result, detail.os_errno); fault != ERROR_SUCCESS) {
    FailWith(fault, fault == ERROR_HTTP_INVALID_SERVER_RESPONSE ? INTERNET_FAILURE_BAD_CHUNK
                                                                : INTERNET_FAILURE_UNSPECIFIED);
    return false;
  }
  if (RefusedForWantOfCertificate(result)) {
    Fail(ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED);
    return false;
  }
  FailWith(MapCurlResult(result, detail), FailureDetailOf(result));
  return false;
}

void Transfer::Resume() {
  // Cleared before unpausing, because curl_easy_pause may call HandleBody before it returns, and
  // that call may pause again. The channel is told first for the same reason.
  paused_ = false;
  last_activity_ = Clock::now();
  channel_->OnResumed(generation_);
  curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
}

Transfer::Clock::time_point Transfer::Deadline() {
  return std::min(IdleDeadline(), TotalDeadline());
}

// A paused transfer waits for its reader, not for the server; before the connection is made the
// connect time-out applies (libcurl's).
Transfer::Clock::time_point Transfer::IdleDeadline() {
  if (paused_ || !connected_) return Clock::time_point::max();
  curl_off_t uploaded = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_SIZE_UPLOAD_T, &uploaded);
  if (uploaded != last_upload_) {
    last_upload_ = uploaded;
    last_activity_ = Clock::now();
  }
  const bool sending = static_cast<size_t>(uploaded) < plan_.body.size();
  const DWORD limit = sending ? plan_.send_timeout_ms : plan_.receive_timeout_ms;
  return last_activity_ + std::chrono::milliseconds(limit);
}

}  // namespace wininet
