// One send of a request on the engine thread: the easy handle, its options and callbacks, the
// redirects it follows itself and the responses it parses. Engine thread only.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "curl_holders.h"
#include "response.h"
#include "response_channel.h"
#include "response_framing.h"
#include "tls.h"
#include "transfer_plan.h"

namespace wininet {

class Engine;

class Transfer {
 public:
  using Clock = std::chrono::steady_clock;

  Transfer(Engine& engine, std::shared_ptr<ResponseChannel> channel, uint64_t generation,
           TransferPlan plan, CURLSH* share);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Makes the easy handle and sets every option; on failure the error is reported to the channel
  // and false returned. Done when the transfer gets its slot: one waiting for it holds no handle
  // (10,000 requests at once to one server each held one while all but a few dozen waited).
  bool Prepare();
  bool Prepared() const { return easy_ != nullptr; }
  // Null until Prepare.
  CURL* Easy() const { return easy_.get(); }
  const std::shared_ptr<ResponseChannel>& Channel() const { return channel_; }
  uint64_t Generation() const { return generation_; }
  uint64_t SessionId() const { return plan_.session_id; }
  // Where this hop's connection goes: the proxy, or the server's host and port (known from the
  // start, before Prepare).
  const std::string& Route() const { return route_; }
  // What a kept connection of the route must have been opened with to serve this transfer,
  // beyond what libcurl compares: the proxy credentials, the extra CA file and the client
  // certificate.
  const std::string& PoolIdentity() const { return pool_identity_; }
  // libcurl's receive buffer, set before the transfer is added to the multi.
  void SetReceiveBuffer(size_t size);

  // The transfer ended with result. True when a redirect re-armed it for its next hop (the
  // engine adds it again); otherwise the outcome went to the channel.
  bool Finish(CURLcode result);
  void Fail(DWORD error, std::string response_line = {});
  // A failure with its INTERNET_FAILURE_ detail.
  void FailWith(DWORD error, DWORD detail);

  // Reports the request as sent once libcurl has written all of it (after each perform).
  void CheckRequestSent();

  bool Paused() const { return paused_; }
  void Resume();
  // The moment the transfer is given up, for lack of progress or at the end of the request's
  // whole time, or Clock::time_point::max().
  Clock::time_point Deadline();
  // The end of the request's whole time alone: what a transfer waiting for a slot is held to.
  Clock::time_point TotalDeadline() const { return plan_.deadline; }

 private:
  static size_t OnHeaderData(char* data, size_t size, size_t count, void* self);
  static size_t OnBodyData(char* data, size_t size, size_t count, void* self);
  static int OnResolverStart(void* resolver, void* reserved, void* self);
  static curl_socket_t OnOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
  static int OnPrerequest(void* self, char* primary_ip, char* local_ip, int primary_port,
                          int local_port);

  // The moment the transfer is given up for lack of progress, or Clock::time_point::max().
  Clock::time_point IdleDeadline();
  bool SetCommonOptions();
  bool SetNameOverrides();
  bool SetHeaders();
  // Arms the next request of this send; `server_answer` is the layer's Digest answer or "";
  // `ticket_answer` has libcurl answer the server's Negotiate challenge with the user's ticket.
  bool ArmHop(std::string server_answer, bool ticket_answer = false);
  bool SetMethod();
  bool SetCredentials();
  std::string DigestAnswerFor(const std::vector<std::string>& challenges) const;
  bool AnswersHere(const Response& response);
  bool AnswerChallenge();
  // Sets route_ and pool_identity_ for the hop's target; answers the proxy ("" for none).
  std::string PlanRoute();
  bool ProxyTakesTicket(const Response& response);
  bool SetProxy();
  size_t HandleHeaderLine(std::string_view line);
  size_t HandleBody(const char* data, size_t size);
  void HandleHeadersComplete();
  void HandleConnected(const char* primary_ip, int local_port);
  bool RefusesResend();
  void DeliverFinal(const Response& response);
  void ReportRequestSent();
  bool AwaitingRequestSent() const { return connected_ && !sent_reported_; }
  bool FollowRedirect();
  bool AllowsAuthentication(int status_code) const;
  DWORD ResponseFault(CURLcode result, long os_errno) const;
  bool RefusedForWantOfCertificate(CURLcode result) const;

  Engine& engine_;
  const std::shared_ptr<ResponseChannel> channel_;
  const uint64_t generation_;
  TransferPlan plan_;
  TlsPolicy tls_;  // the handshakes' certificate policy, at a stable address
  CURLSH* const share_;
  EasyHandle easy_;
  Slist headers_;
  Slist resolve_;  // the process's name overrides, as the transfer was prepared

  std::string url_;
  std::string original_host_;
  unsigned original_port_ = 0;
  int hops_ = 0;
  std::string route_;          // see Route
  std::string pool_identity_;  // see PoolIdentity
  size_t receive_buffer_ = kReceiveBufferSize;
  bool tunnel_pending_ = false;  // until the connection is ready: CONNECT responses come first
  std::string cookie_text_;      // the caller's Cookie values (CURLOPT_COOKIE)
  std::string server_answer_;    // this hop's Digest answer, sent in place of libcurl's
  bool probing_ = false;         // this hop offers the server no credentials before a 401
  std::string pending_answer_;   // the Digest answer to the probe's 401, for the next hop
  bool ticket_probe_ = false;    // no server credentials: a Negotiate 401 may take the ticket
  bool ticket_answer_ = false;   // this hop answers a Negotiate challenge with the ticket
  bool pending_ticket_ = false;  // the next hop does
  bool proxy_ticket_ = false;    // no proxy credentials: a Negotiate 407 may take the ticket
  bool proxy_ticket_offered_ = false;  // libcurl answered this hop's Negotiate 407 with it
  Response current_;                   // the response being parsed
  Response connect_response_;          // a refused CONNECT
  std::string received_blocks_;        // the header lines of every hop so far, as received
  bool bad_status_line_ = false;
  bool redirect_pending_ = false;
  bool answer_pending_ = false;  // a probe's 401 the next hop answers
  bool final_delivered_ = false;
  bool resolving_notified_ = false;
  bool socket_opened_ = false;  // since the last pre-request callback
  curl_off_t reported_sent_ = 0;
  bool sent_reported_ = false;
  size_t header_bytes_ = 0;
  ResponseFraming framing_;
  DWORD refused_ = ERROR_SUCCESS;                   // the layer's own verdict on a header line
  std::array<char, CURL_ERROR_SIZE> error_text_{};  // libcurl's text for its last failure
  bool paused_ = false;
  bool connected_ = false;         // inactivity is checked only once connected
  bool response_started_ = false;  // a response line came since the last pre-request callback
  bool resend_allowed_ = false;    // the request may go out again if its connection dies
  curl_off_t last_upload_ = 0;
  Clock::time_point last_activity_ = Clock::now();
};

}  // namespace wininet
