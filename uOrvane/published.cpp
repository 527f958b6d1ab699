// TOrvane's published list: what a form file holds, in order, with the declared defaults.
#include <vcl/classes_registry.h>

#include "uOrvane.h"

namespace {

// A URL (or a proxy, whose scheme may be left out) as a form file holds it: without the password
// of its user information.
std::string WithoutPassword(const std::string& url) {
  const size_t scheme = url.find("://");
  // Without a scheme, as a proxy may be written, the authority starts at the first character;
  // otherwise it starts just past "://".
  const size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
  // An '@' or ':' in the path, query or fragment is not user information, so the search for '@'
  // must stop where the authority ends.
  const size_t authorityEnd = url.find_first_of("/?#", authority);
  // Takes the last '@' of the authority, because a password may itself contain one; the host
  // begins after the last.
  const size_t at = url.rfind('@', authorityEnd == std::string::npos ? url.size() : authorityEnd);
  // The backward search can run past the start of the authority, so a hit before it counts as no
  // user information.
  if (at == std::string::npos || at < authority) return url;
  const size_t colon = url.find(':', authority);
  // A colon after the '@' introduces the port, not a password: "user@host:8080" has its '@' at 4
  // and its colon at 9 and is returned unchanged.
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon) + url.substr(at);
}

// The names stand in the same order as FlagValues in flags.cpp. Nothing here checks the length or
// the order, so a flag added to TInternetFlag needs its name at the matching position.
const std::vector<std::string> InternetFlagNames = {
    "ifCacheIfNetFail",
    "ifDontCache",
    "ifHyperLink",
    "ifIgnoreCertCnInvalid",
    "ifIgnoreCertDateInvalid",
    "ifIgnoreRedirectToHttp",
    "ifIgnoreRedirectToHttps",
    "ifKeepConnection",
    "ifNeedFile",
    "ifNoAuth",
    "ifNoAutoRedirect",
    "ifNoCacheWrite",
    "ifNoCookies",
    "ifNoUi",
    "ifPragmaNoCache",
    "ifReload",
    "ifResynchronize",
};

TPublished<TOrvane> PublishedProperties() {
  using T = TOrvane;
  // The defaults given here for RaiseExceptions, SSL, Port and DefaultUi repeat what the
  // constructor assigns; change both together, or the declared default no longer describes a new
  // instance. The user's password can also sit inside URL and Proxy, which is why those two pass
  // WithoutPassword while the password properties use SecretString.
  return TPublished<T>()
      .Integer("ConnectTimeout", &T::ConnectTimeout, &T::SetConnectTimeout)
      .Integer("ReceiveTimeout", &T::ReceiveTimeout, &T::SetReceiveTimeout, DefaultTransferTimeout)
      .Integer("SendTimeout", &T::SendTimeout, &T::SetSendTimeout, DefaultTransferTimeout)
      .Boolean("RaiseExceptions", &T::RaiseExceptions, &T::SetRaiseExceptions, true)
      .String("UserAgent", &T::UserAgent, &T::SetUserAgent)
      .String("Proxy", &T::Proxy, &T::SetProxy, WithoutPassword)
      .Boolean("SSL", &T::SSL, &T::SetSSL, false)
      .String("URL", &T::URL, &T::SetURL, WithoutPassword)
      .String("URLPath", &T::URLPath, &T::SetURLPath)
      .String("ExtraInfo", &T::ExtraInfo, &T::SetExtraInfo)
      .Integer("Port", &T::Port, &T::SetPort, 80)
      .String("UserName", &T::UserName, &T::SetUserName)
      .SecretString("Password", &T::Password, &T::SetPassword)
      .String("ProxyUserName", &T::ProxyUserName, &T::SetProxyUserName)
      .SecretString("ProxyPassword", &T::ProxyPassword, &T::SetProxyPassword)
      .String("HostName", &T::HostName, &T::SetHostName)
      .Boolean("DefaultUi", &T::DefaultUi, &T::SetDefaultUi, true)
      .Strings("RequestHeaders", &T::RequestHeaders, &T::SetRequestHeaders)
      .Strings("AcceptTypes", &T::AcceptTypes, &T::SetAcceptTypes)
      .String("Method", &T::Method, &T::SetMethod)
      // Read, never written: it is the last response when read and the next request's body when
      // set.
      .SecretString("Text", &T::Text, &T::SetText)
      .Integer("AuthRetries", &T::AuthRetries, &T::SetAuthRetries)
      .Set<TInternetFlag>("InternetFlags", &T::InternetFlags, &T::SetInternetFlags,
                          InternetFlagNames)
      .String("ClientCertificate", &T::ClientCertificate, &T::SetClientCertificate)
      .String("ClientKey", &T::ClientKey, &T::SetClientKey)
      .Event("OnClosingConnection", &T::OnClosingConnection, &T::SetOnClosingConnection)
      .Event("OnConnectedToServer", &T::OnConnectedToServer, &T::SetOnConnectedToServer)
      .Event("OnConnectingToServer", &T::OnConnectingToServer, &T::SetOnConnectingToServer)
      .Event("OnConnectionClosed", &T::OnConnectionClosed, &T::SetOnConnectionClosed)
      .Event("OnIntermediateResponse", &T::OnIntermediateResponse, &T::SetOnIntermediateResponse)
      .Event("OnNameResolved", &T::OnNameResolved, &T::SetOnNameResolved)
      .Event("OnReceivingResponse", &T::OnReceivingResponse, &T::SetOnReceivingResponse)
      .Event("OnResponseReceived", &T::OnResponseReceived, &T::SetOnResponseReceived)
      .Event("OnRedirect", &T::OnRedirect, &T::SetOnRedirect)
      .Event("OnRequestComplete", &T::OnRequestComplete, &T::SetOnRequestComplete)
      .Event("OnRequestSent", &T::OnRequestSent, &T::SetOnRequestSent)
      .Event("OnResolvingName", &T::OnResolvingName, &T::SetOnResolvingName)
      .Event("OnSendingRequest", &T::OnSendingRequest, &T::SetOnSendingRequest)
      .Event("OnStateChange", &T::OnStateChange, &T::SetOnStateChange)
      .Event("OnDataAvailable", &T::OnDataAvailable, &T::SetOnDataAvailable)
      .Event("OnNeedAuth", &T::OnNeedAuth, &T::SetOnNeedAuth)
      .Event("OnNeedProxyAuth", &T::OnNeedProxyAuth, &T::SetOnNeedProxyAuth)
      .Event("OnError", &T::OnError, &T::SetOnError);
}

// The variable exists so that its initialiser registers the class during static initialisation,
// with no call from the application. It must stay below InternetFlagNames: objects in one source
// file are initialised in the order of their definitions, and PublishedProperties reads that
// vector.
[[maybe_unused]] const bool Registered = [] {
  RegisterClass<TOrvane>("TOrvane", PublishedProperties());
  return true;
}();

}  // namespace
