// Running the request: the event listeners, the stop from outside, both modes.
#include "program.h"

#include <strings.h>
#include <unistd.h>

#include <vcl/application.h>

#include "protocols.h"

// The request as the program composes it (as -v shows it) and what the server sent.
void TProgram::TraceAscii(TEventKind kind) {
  if (kind == TEventKind::ConnectedToServer) {
    asciiTrace_->Info("Connected to " + target_.host + " (" + c_->ServerAddress() + ") port " +
                      std::to_string(target_.port));
  } else if (kind == TEventKind::Redirect) {
    asciiTrace_->Info("Issue another request to this URL: '" + MaskUrl(c_->RedirectUrl()) + "'");
  } else if (kind == TEventKind::SendingRequest) {
    std::string block;
    for (const std::string& line : RequestLines(redirects_ > 0 ? c_->RedirectUrl() : url_)) {
      block += MaskHeaderLine(line) + "\r\n";
    }
    asciiTrace_->SendHeader(block + "\r\n");
    const TMemoryStream& body = *c_->RequestBody();
    if (body.Size() > 0) {
      asciiTrace_->SendData(
          std::string(static_cast<const char*>(body.Memory()), static_cast<size_t>(body.Size())));
    }
  }
}

void TProgram::Listen() {
  if (asciiTrace_) events_.Add([this](TEventKind kind) { TraceAscii(kind); });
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
      if ((ProtocolOf(c_->RedirectUrl()) & o_.protocols) == 0) {
        protocolRefused_ = true;
        StopRequest();
      }
      ++redirects_;
      hopUrls_.push_back(c_->RedirectUrl());
      if (o_.maxRedirects >= 0 && redirects_ > o_.maxRedirects) {
        tooManyRedirects_ = true;
        StopRequest();
      }
    } else if (o_.asynchronous &&
               (kind == TEventKind::RequestComplete || kind == TEventKind::Error)) {
      EndLoop();
    }
  });
  events_.Attach(*c_);
}

// A request stopped before its worker runs ends without OnRequestComplete or OnError: the message
// loop of an asynchronous one is ended here.
void TProgram::StopRequest() {
  stopped_ = true;
  c_->Stop();
  EndLoop();
}

// Application->Terminate would end every later message loop too: each request has its own end.
void TProgram::EndLoop() {
  loopEnded_ = true;
  PostThreadMessageA(ownerThread_, WM_NULL, 0, 0);
}

void TProgram::RunLoop() {
  while (!loopEnded_) Application->HandleMessage();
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
  RunLoop();
  if (stopped_) AwaitStoppedRequest();
  return c_->LastError() == 0 || c_->LastError() == ERROR_IO_PENDING;
}
