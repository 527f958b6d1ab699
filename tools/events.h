// The component's eighteen events, each handed to every listener with its kind.
#pragma once

#include <functional>
#include <vector>

#include <uOrvane/uOrvane.h>

enum class TEventKind {
  ResolvingName,
  NameResolved,
  ConnectingToServer,
  ConnectedToServer,
  SendingRequest,
  RequestSent,
  ReceivingResponse,
  ResponseReceived,
  Redirect,
  IntermediateResponse,
  StateChange,
  ClosingConnection,
  ConnectionClosed,
  DataAvailable,
  RequestComplete,
  NeedAuth,
  NeedProxyAuth,
  Error,
};

const char* EventName(TEventKind kind);

// Listeners run in the order they were added, on the thread the component delivers on.
class TEventFanout {
 public:
  using TListener = std::function<void(TEventKind)>;
  void Add(TListener listener) { listeners_.push_back(std::move(listener)); }
  // Assigns every event of c; the fanout must outlive c's requests.
  void Attach(TOrvane& c);

 private:
  TNotifyEvent Handler(TEventKind kind);
  std::vector<TListener> listeners_;
};
