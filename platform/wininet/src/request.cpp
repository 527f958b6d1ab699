#include "request.h"

#include "decoding.h"
#include "engines.h"
#include "failure.h"
#include "last_response.h"
#include "tls.h"

namespace wininet {
namespace {

BOOL Outcome(DWORD error) {
  if (error != ERROR_SUCCESS) return Failure(error);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

constexpr DWORD kStatusUnauthorized = 401;
constexpr DWORD kStatusProxyAuthenticationRequired = 407;

// Every value of a response header, in order.
std::vector<std::string> HeaderValues(ResponseChannel& channel, DWORD level) {
  std::vector<std::string> values;
  DWORD index = 0;
  for (std::string value(256, '\0');;) {
    DWORD length = static_cast<DWORD>(value.size());
    const DWORD at = index;
    const DWORD error = channel.Query(level, value.data(), &length, &index);
    if (error == ERROR_INSUFFICIENT_BUFFER) {
      value.resize(length);
      index = at;
      continue;
    }
    if (error != ERROR_SUCCESS) return values;
    values.emplace_back(value.data(), length);
  }
}

// INTERNET_INVALID_PORT_NUMBER (0) selects the scheme's default: 443 when secure, otherwise 80.
unsigned EffectivePort(INTERNET_PORT port, bool secure) {
  if (port != INTERNET_INVALID_PORT_NUMBER) return port;
  return secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
}

}  // namespace

Request::Request(std::shared_ptr<Connection> connection, std::string method, std::string target,
                 std::string accept, DWORD flags, std::shared_ptr<Notifier> notifier)
    : HandleObject(HandleKind::kRequest, notifier),
      connection_(std::move(connection)),
      method_(std::move(method)),
      target_(std::move(target)),
      accept_(std::move(accept)),
      flags_(flags),
      channel_(std::make_shared<ResponseChannel>(std::move(notifier))) {}

DWORD Request::SetOption(DWORD option, const void* buffer, DWORD length) {
  std::lock_guard lock(mutex_);
  return ApplyOption(options_, option, buffer, length);
}

TransferPlan Request::BuildPlan(std::vector<std::string> header_lines, std::string body) const {
  OptionSet options;
  TransferPlan plan;
  {
    std::lock_guard lock(mutex_);
    options = connection_->Options().OverriddenBy(options_);
    plan.server_challenges = server_challenges_;
    plan.proxy_challenges = proxy_challenges_;
  }
  const Session& session = *connection_->Owner();
  plan.session_id = session.Id();
  plan.method = method_;
  plan.secure = (flags_ & INTERNET_FLAG_SECURE) != 0;
  plan.host = connection_->Host();
  plan.port = EffectivePort(connection_->Port(), plan.secure);
  plan.target = target_;
  plan.user_agent = session.Agent();
  if (!accept_.empty()) plan.headers.push_back("Accept: " + accept_);
  if ((flags_ & INTERNET_FLAG_PRAGMA_NOCACHE) != 0) plan.headers.emplace_back("Pragma: no-cache");
  for (std::string& line : header_lines) plan.headers.push_back(std::move(line));
  plan.body = std::move(body);
  plan.server = Credentials{options.user.value_or(""), options.password.value_or("")};
  plan.proxy = Credentials{options.proxy_user.value_or(""), options.proxy_password.value_or("")};
  plan.proxy_config = session.Proxy();
  plan.client_certificate.cert_file = options.client_cert_file.value_or("");
  plan.client_certificate.key_file = options.client_key_file.value_or("");
  plan.client_certificate.key_password = options.client_key_password.value_or("");
  plan.client_certificate.pkcs12 = IsPkcs12File(plan.client_certificate.cert_file);
  plan.extra_ca_file = ExtraCaFile();
  plan.ignore_unknown_ca = IgnoreUnknownCa();
  plan.decode = DecodesBodies();
  plan.flags = flags_;
  plan.connect_timeout_ms = TimeoutOr(options.connect_timeout_ms, kDefaultConnectTimeoutMs);
  plan.send_timeout_ms = TimeoutOr(options.send_timeout_ms, kDefaultTransferTimeoutMs);
  plan.receive_timeout_ms = TimeoutOr(options.receive_timeout_ms, kDefaultTransferTimeoutMs);
  if (const DWORD total = options.total_timeout_ms.value_or(0); total != 0 && first_send_) {
    plan.deadline = *first_send_ + std::chrono::milliseconds(total);
  }
  return plan;
}

// The request line is stored as the status line, so that queries read request and response headers
// the same way. Host ::1 with port 8080 gives "Host: [::1]:8080"; with the scheme's default port
// it gives "Host: [::1]".
Response Request::RequestHeaders(const TransferPlan& plan) {
  Response headers;
  headers.status_line = plan.method + " " + plan.target + " HTTP/1.1";
  const bool default_port =
      plan.port == (plan.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  const bool ipv6_literal = plan.host.find(':') != std::string::npos && plan.host.front() != '[';
  std::string host_line = "Host: ";
  host_line.append(ipv6_literal ? "[" : "").append(plan.host).append(ipv6_literal ? "]" : "");
  if (!default_port) host_line.append(":").append(std::to_string(plan.port));
  headers.lines.push_back(std::move(host_line));
  if (!plan.user_agent.empty()) headers.lines.push_back("User-Agent: " + plan.user_agent);
  headers.lines.insert(headers.lines.end(), plan.headers.begin(), plan.headers.end());
  // The channel's Query refuses a header block that is not complete.
  headers.complete = true;
  return headers;
}

void Request::RememberChallenges() {
  DWORD status = 0;
  DWORD length = sizeof status;
  if (channel_->Query(HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  const bool server = status == kStatusUnauthorized;
  if (!server && status != kStatusProxyAuthenticationRequired) return;
  std::vector<std::string> challenges =
      HeaderValues(*channel_, server ? HTTP_QUERY_WWW_AUTHENTICATE : HTTP_QUERY_PROXY_AUTHENTICATE);
  std::lock_guard lock(mutex_);
  (server ? server_challenges_ : proxy_challenges_) = std::move(challenges);
}

BOOL Request::Send(std::vector<std::string> header_lines, std::string body) {
  RememberChallenges();
  if (!first_send_) first_send_ = std::chrono::steady_clock::now();
  TransferPlan plan = BuildPlan(std::move(header_lines), std::move(body));
  uint64_t generation = 0;
  if (const DWORD error = channel_->BeginSend(generation, RequestHeaders(plan));
      error != ERROR_SUCCESS) {
    return Failure(error);
  }
  sent_ = true;
  EngineFor(connection_->Owner()->Id()).Start(channel_, generation, std::move(plan));
  if (Async()) return Failure(ERROR_IO_PENDING);
  std::string response_line;
  const DWORD error = channel_->AwaitResponse(response_line);
  if (error == ERROR_INTERNET_EXTENDED_ERROR) SetLastResponseLine(response_line);
  return Outcome(error);
}

BOOL Request::Read(void* buffer, DWORD size, DWORD* count) {
  uint64_t resume_generation = 0;
  const DWORD error = channel_->Read(buffer, size, count, resume_generation);
  if (resume_generation != 0)
    EngineFor(connection_->Owner()->Id()).Resume(channel_, resume_generation);
  return Outcome(error);
}

BOOL Request::Query(DWORD info_level, void* buffer, DWORD* length, DWORD* index) {
  return Outcome(channel_->Query(info_level, buffer, length, index));
}

void Request::Close() {
  channel_->Close();
  if (sent_) EngineFor(connection_->Owner()->Id()).Detach(channel_);
  if (!Async()) Notifications().DeliverPending();
}

}  // namespace wininet
