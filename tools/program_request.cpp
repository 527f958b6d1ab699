// Running the request: the event listeners, the stop from outside, both modes.
#include "program.h"

#include <strings.h>
#include <unistd.h>

#include <vcl/application.h>

void TProgram::Listen() {
  if (o_.verbose || o_.jsonEvents) {
    trace_.emplace(*c_, o_.verbose, o_.jsonEvents, start_,
                   [this](const std::string& url) { return RequestLines(url); });
    events_.Add([this](TEventKind kind) { trace_->On(kind); });
    if (server_)
      trace_->Note("server credentials for user '" + server_->user + "' (password masked)");
  }
  events_.Add([this](TEventKind kind) {
    if (kind == TEventKind::DataAvailable) {
      // The header lines are looked through only when a bar is drawn.
      if (progress_.Enabled()) progress_.Update(c_->BodySize(), AnnouncedLength());
    } else if (kind == TEventKind::ConnectedToServer) {
      ++connects_;
    } else if (kind == TEventKind::Redirect) {
      ++redirects_;
      hopUrls_.push_back(c_->RedirectUrl());
      if (o_.maxRedirects >= 0 && redirects_ > o_.maxRedirects) {
        tooManyRedirects_ = true;
        StopRequest();
      }
    } else if (kind == TEventKind::NeedProxyAuth && proxy_ && !proxyCredentialsGiven_) {
      // Proxy credentials reach a connection only while it is open: given when asked for.
      proxyCredentialsGiven_ = true;
      c_->SetProxyUserName(proxy_->user);
      c_->SetProxyPassword(proxy_->password);
      c_->SetAuthRetries(1);
    } else if (o_.asynchronous &&
               (kind == TEventKind::RequestComplete || kind == TEventKind::Error)) {
      Application->Terminate();
    }
  });
  events_.Attach(*c_);
}

// A request stopped before its worker runs ends without OnRequestComplete or OnError: the message
// loop of an asynchronous one is ended here.
void TProgram::StopRequest() {
  stopped_ = true;
  c_->Stop();
  Application->Terminate();
}

// After a stop, a worker may still be leaving the body: the outcome is read once the request
// handle has closed (DoneEvent), while the worker's deliveries are processed meanwhile.
void TProgram::AwaitStoppedRequest() {
  const HANDLE done = c_->DoneEvent();
  while (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
    Application->ProcessMessages();
  }
}

// Runs the request; asynchronously, the main thread runs its message loop until it ends.
bool TProgram::Send() {
  stopper_.emplace([this] { StopRequest(); }, start_, std::chrono::duration<double>(o_.maxTime));
  if (!o_.asynchronous) return c_->StartSync();
  if (!c_->Start(false)) return false;
  Application->Run();
  if (stopped_) AwaitStoppedRequest();
  return c_->LastError() == 0 || c_->LastError() == ERROR_IO_PENDING;
}
