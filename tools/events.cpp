#include "events.h"

const char* EventName(TEventKind kind) {
  switch (kind) {
    case TEventKind::ResolvingName:
      return "resolving";
    case TEventKind::NameResolved:
      return "resolved";
    case TEventKind::ConnectingToServer:
      return "connecting";
    case TEventKind::ConnectedToServer:
      return "connected";
    case TEventKind::SendingRequest:
      return "sending";
    case TEventKind::RequestSent:
      return "sent";
    case TEventKind::ReceivingResponse:
      return "receiving";
    case TEventKind::ResponseReceived:
      return "received";
    case TEventKind::Redirect:
      return "redirect";
    case TEventKind::IntermediateResponse:
      return "intermediate-response";
    case TEventKind::StateChange:
      return "state-change";
    case TEventKind::ClosingConnection:
      return "closing-connection";
    case TEventKind::ConnectionClosed:
      return "connection-closed";
    case TEventKind::DataAvailable:
      return "data";
    case TEventKind::RequestComplete:
      return "complete";
    case TEventKind::NeedAuth:
      return "need-auth";
    case TEventKind::NeedProxyAuth:
      return "need-proxy-auth";
    case TEventKind::Error:
      return "error";
  }
  return "?";
}

TNotifyEvent TEventFanout::Handler(TEventKind kind) {
  return TNotifyEvent([this, kind](TObject*) {
    for (const TListener& listener : listeners_) listener(kind);
  });
}

void TEventFanout::Attach(TOrvane& c) {
  c.SetOnResolvingName(Handler(TEventKind::ResolvingName));
  c.SetOnNameResolved(Handler(TEventKind::NameResolved));
  c.SetOnConnectingToServer(Handler(TEventKind::ConnectingToServer));
  c.SetOnConnectedToServer(Handler(TEventKind::ConnectedToServer));
  c.SetOnSendingRequest(Handler(TEventKind::SendingRequest));
  c.SetOnRequestSent(Handler(TEventKind::RequestSent));
  c.SetOnReceivingResponse(Handler(TEventKind::ReceivingResponse));
  c.SetOnResponseReceived(Handler(TEventKind::ResponseReceived));
  c.SetOnRedirect(Handler(TEventKind::Redirect));
  c.SetOnIntermediateResponse(Handler(TEventKind::IntermediateResponse));
  c.SetOnStateChange(Handler(TEventKind::StateChange));
  c.SetOnClosingConnection(Handler(TEventKind::ClosingConnection));
  c.SetOnConnectionClosed(Handler(TEventKind::ConnectionClosed));
  c.SetOnDataAvailable(Handler(TEventKind::DataAvailable));
  c.SetOnRequestComplete(Handler(TEventKind::RequestComplete));
  c.SetOnNeedAuth(Handler(TEventKind::NeedAuth));
  c.SetOnNeedProxyAuth(Handler(TEventKind::NeedProxyAuth));
  c.SetOnError(Handler(TEventKind::Error));
}
