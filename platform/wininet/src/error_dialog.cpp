// InternetErrorDlg: answers a 401 or 407 with credentials from the installed provider. Built on
// the layer's public functions only.
#include <array>
#include <cstring>
#include <new>
#include <string>

#include <wininet.h>

#include "credential_challenge.h"
#include "credential_provider.h"

namespace wininet {
namespace {

constexpr DWORD kStatusUnauthorized = 401;
constexpr DWORD kStatusProxyAuthenticationRequired = 407;
constexpr size_t kCredentialSize = 256;

// A header of the response (or, with HTTP_QUERY_FLAG_REQUEST_HEADERS, of the request); "" when
// the request has none.
std::string QueryText(HINTERNET request, DWORD level) {
  std::string text(256, '\0');
  DWORD length = static_cast<DWORD>(text.size());
  BOOL found = HttpQueryInfoA(request, level, text.data(), &length, nullptr);
  if (!found && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    text.assign(length, '\0');
    found = HttpQueryInfoA(request, level, text.data(), &length, nullptr);
  }
  if (!found) return "";
  text.resize(length);
  return text;
}

// Clears the credentials however the dialog is left.
class CredentialBuffers {
 public:
  CredentialBuffers() = default;
  ~CredentialBuffers() {
    explicit_bzero(user_name.data(), user_name.size());
    explicit_bzero(password.data(), password.size());
  }
  CredentialBuffers(const CredentialBuffers&) = delete;
  CredentialBuffers& operator=(const CredentialBuffers&) = delete;

  std::array<char, kCredentialSize> user_name{};
  std::array<char, kCredentialSize> password{};
};

BOOL SetTextOption(HINTERNET request, DWORD option, const char* text) {
  return InternetSetOptionA(request, option, const_cast<char*>(text),
                            static_cast<DWORD>(std::strlen(text)));
}

DWORD AskAndApply(HINTERNET request, DWORD status) {
  const bool proxy = status == kStatusProxyAuthenticationRequired;
  const std::string realm = RealmOf(
      QueryText(request, proxy ? HTTP_QUERY_PROXY_AUTHENTICATE : HTTP_QUERY_WWW_AUTHENTICATE));
  // The proxy's own name is not among the request's headers; a server's is its Host.
  const std::string host =
      proxy ? std::string() : QueryText(request, HTTP_QUERY_HOST | HTTP_QUERY_FLAG_REQUEST_HEADERS);
  const INTERNET_CREDENTIAL_REQUEST asked{request, status, proxy ? TRUE : FALSE, host.c_str(),
                                          realm.c_str()};
  const CredentialProvider provider = CurrentCredentialProvider();
  CredentialBuffers answer;
  if (!provider.function(&asked, answer.user_name.data(), kCredentialSize, answer.password.data(),
                         kCredentialSize, provider.context))
    return ERROR_CANCELLED;
  answer.user_name.back() = '\0';
  answer.password.back() = '\0';
  const DWORD user_option = proxy ? INTERNET_OPTION_PROXY_USERNAME : INTERNET_OPTION_USERNAME;
  const DWORD password_option = proxy ? INTERNET_OPTION_PROXY_PASSWORD : INTERNET_OPTION_PASSWORD;
  if (!SetTextOption(request, user_option, answer.user_name.data()) ||
      !SetTextOption(request, password_option, answer.password.data()))
    return GetLastError();
  return ERROR_INTERNET_FORCE_RETRY;
}

}  // namespace
}  // namespace wininet

namespace orvane::inet {

DWORD InternetErrorDlg(HWND /*hWnd*/, HINTERNET hRequest, DWORD /*dwError*/, DWORD dwFlags,
                       LPVOID* /*lppvData*/) {
  using namespace wininet;
  DWORD status = 0;
  DWORD length = sizeof(status);
  if (!HttpQueryInfoA(hRequest, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length,
                      nullptr)) {
    const DWORD error = GetLastError();
    const bool bad_handle =
        error == ERROR_INVALID_HANDLE || error == ERROR_INTERNET_INCORRECT_HANDLE_TYPE;
    // A request with no response yet has no challenge to answer.
    return bad_handle ? ERROR_INVALID_HANDLE : ERROR_SUCCESS;
  }
  if (status != kStatusUnauthorized && status != kStatusProxyAuthenticationRequired)
    return ERROR_SUCCESS;
  if ((dwFlags & FLAGS_ERROR_UI_FLAGS_NO_UI) != 0) return ERROR_CANCELLED;
  try {
    return AskAndApply(hRequest, status);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

}  // namespace orvane::inet
