// The internet client: sessions, connections and HTTP requests over libcurl, with the functions,
// constants and error codes of the platform SDK. Every text is a zero-terminated 8-bit string.
// A failure is FALSE or nullptr with the code in the calling thread's last error (GetLastError);
// in an asynchronous session ERROR_IO_PENDING means pending, its end notified as status 100.
#pragma once

#include <orvane/windows.h>

#include <orvane/export.h>

namespace orvane {
namespace ORVANE_API inet {

using namespace orvane::win;  // the platform types the functions take

using HINTERNET = LPVOID;
using LPHINTERNET = HINTERNET*;
using INTERNET_PORT = WORD;
using INTERNET_SCHEME = int;

// ---------------------------------------------------------------------------------------------
// InternetOpenA
// ---------------------------------------------------------------------------------------------

inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;

inline constexpr DWORD INTERNET_FLAG_ASYNC = 0x10000000;

// ---------------------------------------------------------------------------------------------
// InternetConnectA
// ---------------------------------------------------------------------------------------------

inline constexpr INTERNET_PORT INTERNET_INVALID_PORT_NUMBER = 0;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

inline constexpr DWORD INTERNET_SERVICE_FTP = 1;
inline constexpr DWORD INTERNET_SERVICE_GOPHER = 2;
inline constexpr DWORD INTERNET_SERVICE_HTTP = 3;

// ---------------------------------------------------------------------------------------------
// Request flags (HttpOpenRequestA)
// ---------------------------------------------------------------------------------------------

inline constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
inline constexpr DWORD INTERNET_FLAG_RAW_DATA = 0x40000000;
inline constexpr DWORD INTERNET_FLAG_EXISTING_CONNECT = 0x20000000;
inline constexpr DWORD INTERNET_FLAG_PASSIVE = 0x08000000;
inline constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
inline constexpr DWORD INTERNET_FLAG_DONT_CACHE = INTERNET_FLAG_NO_CACHE_WRITE;
inline constexpr DWORD INTERNET_FLAG_MAKE_PERSISTENT = 0x02000000;
inline constexpr DWORD INTERNET_FLAG_FROM_CACHE = 0x01000000;
inline constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;
inline constexpr DWORD INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;
inline constexpr DWORD INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;
inline constexpr DWORD INTERNET_FLAG_READ_PREFETCH = 0x00100000;
inline constexpr DWORD INTERNET_FLAG_NO_COOKIES = 0x00080000;
inline constexpr DWORD INTERNET_FLAG_NO_AUTH = 0x00040000;
inline constexpr DWORD INTERNET_FLAG_CACHE_IF_NET_FAIL = 0x00010000;
inline constexpr DWORD INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP = 0x00008000;
inline constexpr DWORD INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS = 0x00004000;
inline constexpr DWORD INTERNET_FLAG_IGNORE_CERT_DATE_INVALID = 0x00002000;
inline constexpr DWORD INTERNET_FLAG_IGNORE_CERT_CN_INVALID = 0x00001000;
inline constexpr DWORD INTERNET_FLAG_RESYNCHRONIZE = 0x00000800;
inline constexpr DWORD INTERNET_FLAG_HYPERLINK = 0x00000400;
inline constexpr DWORD INTERNET_FLAG_NO_UI = 0x00000200;
inline constexpr DWORD INTERNET_FLAG_PRAGMA_NOCACHE = 0x00000100;
inline constexpr DWORD INTERNET_FLAG_CACHE_ASYNC = 0x00000080;
inline constexpr DWORD INTERNET_FLAG_FORMS_SUBMIT = 0x00000040;
inline constexpr DWORD INTERNET_FLAG_NEED_FILE = 0x00000010;

// ---------------------------------------------------------------------------------------------
// Options (InternetSetOptionA)
// ---------------------------------------------------------------------------------------------

inline constexpr DWORD INTERNET_OPTION_CALLBACK = 1;
inline constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
inline constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
inline constexpr DWORD INTERNET_OPTION_SEND_TIMEOUT = 5;
inline constexpr DWORD INTERNET_OPTION_CONTEXT_VALUE = 45;
// Extension: a request's whole time in milliseconds (a DWORD; 0, the default, sets none), set as
// the other time-outs are. It counts from the request handle's first HttpSendRequestA and
// covers everything until the last byte of the body has arrived: connecting, sending, waiting for
// the response, receiving, a transfer paused while the reader takes nothing, a wait for a
// connection slot, and the sends again after a 401 or 407. Then the request ends with
// ERROR_INTERNET_TIMEOUT, as the other time-outs do.
inline constexpr DWORD INTERNET_OPTION_TOTAL_TIMEOUT = 0x00010001;
inline constexpr DWORD INTERNET_OPTION_USERNAME = 28;
inline constexpr DWORD INTERNET_OPTION_PASSWORD = 29;
inline constexpr DWORD INTERNET_OPTION_PROXY_USERNAME = 43;
inline constexpr DWORD INTERNET_OPTION_PROXY_PASSWORD = 44;
// Extension: with a nullptr handle, the process's security flags, taken by every request sent
// afterwards. SECURITY_FLAG_IGNORE_UNKNOWN_CA accepts a certificate whose issuer is not trusted
// (self-signed ones included); name and dates are still checked unless the request's flags say
// otherwise. Any other bit is refused with ERROR_INVALID_PARAMETER.
inline constexpr DWORD INTERNET_OPTION_SECURITY_FLAGS = 31;
inline constexpr DWORD SECURITY_FLAG_IGNORE_UNKNOWN_CA = 0x00000100;
// With a nullptr handle, the process's cap on the connections to one server (a DWORD of at least
// 1), taken by the requests sent afterwards; requests beyond it wait in order for a connection of
// their server. Kept connections are shared by the process's sessions. The cap is shared out over
// the engines (each keeps at least one connection a server). The layer speaks HTTP/1.1 to every
// server, so the cap for HTTP/1.0 servers is accepted and kept apart but limits nothing.
inline constexpr DWORD INTERNET_OPTION_MAX_CONNS_PER_SERVER = 73;
// With a nullptr handle, the process's body decoding (a BOOL), taken by the requests sent
// afterwards: TRUE asks servers for compressed bodies ("Accept-Encoding: deflate, gzip, br, zstd"
// unless the request gives its own line) and reads them decoded: gzip, deflate with or without
// its zlib header, br, zstd, and chains of them ("deflate, identity, gzip"). The header lines stay
// as received. A body that is not valid in its coding fails with
// ERROR_HTTP_INVALID_SERVER_RESPONSE, detail INTERNET_FAILURE_BAD_ENCODING.
inline constexpr DWORD INTERNET_OPTION_HTTP_DECODING = 65;
inline constexpr DWORD INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER = 74;
// Extension: the client certificate an https request presents when the server asks for one, set
// on a session, a connection or a request (the nearer one wins), as text like the credentials:
// the certificate's file (PEM, or PKCS#12 holding the key too), the private key's file (PEM; none
// when the certificate's file holds it) and the password of an encrypted key or PKCS#12 file. A
// handshake the server refuses for want of a certificate it accepts fails with
// ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED; a file that cannot be read or a wrong password with
// ERROR_INTERNET_SECURITY_CHANNEL_ERROR.
inline constexpr DWORD INTERNET_OPTION_CLIENT_CERT_FILE = 0x00010011;
inline constexpr DWORD INTERNET_OPTION_CLIENT_KEY_FILE = 0x00010012;
inline constexpr DWORD INTERNET_OPTION_CLIENT_KEY_PASSWORD = 0x00010013;
// Extension: with a nullptr handle, a host the process's requests reach at given addresses
// instead of resolving its name: each call adds a text "HOST:PORT:ADDRESS", ADDRESS being one
// address or several separated by commas (an IPv6 one in brackets), for the requests sent
// afterwards. A text without a host, a port and an address is refused with
// ERROR_INVALID_PARAMETER.
inline constexpr DWORD INTERNET_OPTION_RESOLVE_HOST = 0x8001;
// Extension: with a nullptr handle, the address family that host names resolve to for the
// requests sent afterwards: a DWORD of 4 (IPv4 only), 6 (IPv6 only) or 0 (either, the default).
inline constexpr DWORD INTERNET_OPTION_ADDRESS_FAMILY = 0x8002;

// ---------------------------------------------------------------------------------------------
// HttpQueryInfoA
// ---------------------------------------------------------------------------------------------

inline constexpr DWORD HTTP_QUERY_CONTENT_TYPE = 1;
inline constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
inline constexpr DWORD HTTP_QUERY_STATUS_TEXT = 20;
inline constexpr DWORD HTTP_QUERY_RAW_HEADERS = 21;
inline constexpr DWORD HTTP_QUERY_RAW_HEADERS_CRLF = 22;
inline constexpr DWORD HTTP_QUERY_LOCATION = 33;
inline constexpr DWORD HTTP_QUERY_WWW_AUTHENTICATE = 40;
inline constexpr DWORD HTTP_QUERY_PROXY_AUTHENTICATE = 41;
inline constexpr DWORD HTTP_QUERY_HOST = 55;
inline constexpr DWORD HTTP_QUERY_CUSTOM = 65535;
// Extension: every response header block the request's send received, in order (intermediate,
// CONNECT, redirect and authentication responses, the final one last), each byte for byte as the
// server sent it, bare LF line ends and blanks included; text only, never as a number.
inline constexpr DWORD HTTP_QUERY_RECEIVED_HEADER_BLOCKS = 65534;
// Extension: after a send or a read failed, what went wrong, finer than the error code, as a
// number (with HTTP_QUERY_FLAG_NUMBER only): one of the INTERNET_FAILURE_ values below.
inline constexpr DWORD HTTP_QUERY_FAILURE_DETAIL = 65533;
inline constexpr DWORD INTERNET_FAILURE_UNSPECIFIED = 0;     // nothing finer than the error code
inline constexpr DWORD INTERNET_FAILURE_EMPTY_RESPONSE = 1;  // closed before any response byte
inline constexpr DWORD INTERNET_FAILURE_STATUS_LINE = 2;     // not a status line of HTTP/1.x
inline constexpr DWORD INTERNET_FAILURE_BAD_CHUNK = 3;       // a chunk size not valid or too large
inline constexpr DWORD INTERNET_FAILURE_BODY_CUT_SHORT = 4;  // closed before the body's end
inline constexpr DWORD INTERNET_FAILURE_BAD_ENCODING = 5;    // a coding not valid or not known
inline constexpr DWORD HTTP_QUERY_FLAG_REQUEST_HEADERS = 0x80000000;
inline constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

// ---------------------------------------------------------------------------------------------
// Status notifications
// ---------------------------------------------------------------------------------------------

inline constexpr DWORD INTERNET_STATUS_RESOLVING_NAME = 10;
inline constexpr DWORD INTERNET_STATUS_NAME_RESOLVED = 11;
inline constexpr DWORD INTERNET_STATUS_CONNECTING_TO_SERVER = 20;
inline constexpr DWORD INTERNET_STATUS_CONNECTED_TO_SERVER = 21;
inline constexpr DWORD INTERNET_STATUS_SENDING_REQUEST = 30;
inline constexpr DWORD INTERNET_STATUS_REQUEST_SENT = 31;
inline constexpr DWORD INTERNET_STATUS_RECEIVING_RESPONSE = 40;
inline constexpr DWORD INTERNET_STATUS_RESPONSE_RECEIVED = 41;
inline constexpr DWORD INTERNET_STATUS_CTL_RESPONSE_RECEIVED = 42;
inline constexpr DWORD INTERNET_STATUS_PREFETCH = 43;
inline constexpr DWORD INTERNET_STATUS_CLOSING_CONNECTION = 50;
inline constexpr DWORD INTERNET_STATUS_CONNECTION_CLOSED = 51;
inline constexpr DWORD INTERNET_STATUS_HANDLE_CREATED = 60;
inline constexpr DWORD INTERNET_STATUS_HANDLE_CLOSING = 70;
inline constexpr DWORD INTERNET_STATUS_DETECTING_PROXY = 80;
inline constexpr DWORD INTERNET_STATUS_REQUEST_COMPLETE = 100;
inline constexpr DWORD INTERNET_STATUS_REDIRECT = 110;
inline constexpr DWORD INTERNET_STATUS_INTERMEDIATE_RESPONSE = 120;
inline constexpr DWORD INTERNET_STATUS_USER_INPUT_REQUIRED = 140;
inline constexpr DWORD INTERNET_STATUS_STATE_CHANGE = 200;

// Status information of INTERNET_STATUS_REQUEST_COMPLETE: dwResult is non-zero on success.
struct INTERNET_ASYNC_RESULT {
  DWORD_PTR dwResult;
  DWORD dwError;
};
using LPINTERNET_ASYNC_RESULT = INTERNET_ASYNC_RESULT*;

// Called for every notification of a handle whose context is non-zero. In a synchronous session
// on the thread inside the library call; in an asynchronous one on a notification thread of the
// layer, one request's notifications never concurrently and always in order.
using INTERNET_STATUS_CALLBACK = void (*)(HINTERNET hInternet, DWORD_PTR dwContext,
                                          DWORD dwInternetStatus, LPVOID lpvStatusInformation,
                                          DWORD dwStatusInformationLength);
using LPINTERNET_STATUS_CALLBACK = INTERNET_STATUS_CALLBACK*;
inline const INTERNET_STATUS_CALLBACK INTERNET_INVALID_STATUS_CALLBACK =
    reinterpret_cast<INTERNET_STATUS_CALLBACK>(static_cast<intptr_t>(-1));

// ---------------------------------------------------------------------------------------------
// URLs
// ---------------------------------------------------------------------------------------------

inline constexpr INTERNET_SCHEME INTERNET_SCHEME_PARTIAL = -2;
inline constexpr INTERNET_SCHEME INTERNET_SCHEME_UNKNOWN = -1;
inline constexpr INTERNET_SCHEME INTERNET_SCHEME_DEFAULT = 0;
inline constexpr INTERNET_SCHEME INTERNET_SCHEME_FTP = 1;
inline constexpr INTERNET_SCHEME INTERNET_SCHEME_GOPHER = 2;
inline constexpr INTERNET_SCHEME INTERNET_SCHEME_HTTP = 3;
inline constexpr INTERNET_SCHEME INTERNET_SCHEME_HTTPS = 4;
inline constexpr INTERNET_SCHEME INTERNET_SCHEME_FILE = 5;
inline constexpr INTERNET_SCHEME INTERNET_SCHEME_NEWS = 6;
inline constexpr INTERNET_SCHEME INTERNET_SCHEME_MAILTO = 7;

inline constexpr DWORD ICU_ESCAPE = 0x80000000;
inline constexpr DWORD ICU_DECODE = 0x10000000;
inline constexpr DWORD ICU_NO_ENCODE = 0x20000000;
inline constexpr DWORD ICU_ENCODE_SPACES_ONLY = 0x04000000;
inline constexpr DWORD ICU_NO_META = 0x08000000;
inline constexpr DWORD ICU_BROWSER_MODE = 0x02000000;

struct URL_COMPONENTSA {
  DWORD dwStructSize;  // sizeof(URL_COMPONENTSA)
  LPSTR lpszScheme;
  DWORD dwSchemeLength;
  INTERNET_SCHEME nScheme;
  LPSTR lpszHostName;
  DWORD dwHostNameLength;
  INTERNET_PORT nPort;
  LPSTR lpszUserName;
  DWORD dwUserNameLength;
  LPSTR lpszPassword;
  DWORD dwPasswordLength;
  LPSTR lpszUrlPath;
  DWORD dwUrlPathLength;
  LPSTR lpszExtraInfo;
  DWORD dwExtraInfoLength;
};
using LPURL_COMPONENTSA = URL_COMPONENTSA*;

// ---------------------------------------------------------------------------------------------
// InternetErrorDlg
// ---------------------------------------------------------------------------------------------

inline constexpr DWORD FLAGS_ERROR_UI_FILTER_FOR_ERRORS = 0x01;
inline constexpr DWORD FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS = 0x02;
inline constexpr DWORD FLAGS_ERROR_UI_FLAGS_GENERATE_DATA = 0x04;
inline constexpr DWORD FLAGS_ERROR_UI_FLAGS_NO_UI = 0x08;

// ---------------------------------------------------------------------------------------------
// Error codes
// ---------------------------------------------------------------------------------------------

inline constexpr DWORD INTERNET_ERROR_BASE = 12000;
inline constexpr DWORD ERROR_INTERNET_OUT_OF_HANDLES = 12001;
inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr DWORD ERROR_INTERNET_EXTENDED_ERROR = 12003;
inline constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_PROTOCOL_NOT_FOUND = 12008;
inline constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
inline constexpr DWORD ERROR_INTERNET_BAD_OPTION_LENGTH = 12010;
inline constexpr DWORD ERROR_INTERNET_OPTION_NOT_SETTABLE = 12011;
inline constexpr DWORD ERROR_INTERNET_SHUTDOWN = 12012;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_USER_NAME = 12013;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_PASSWORD = 12014;
inline constexpr DWORD ERROR_INTERNET_LOGIN_FAILURE = 12015;
inline constexpr DWORD ERROR_INTERNET_INVALID_OPERATION = 12016;
inline constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
inline constexpr DWORD ERROR_INTERNET_NOT_PROXY_REQUEST = 12020;
inline constexpr DWORD ERROR_INTERNET_ITEM_NOT_FOUND = 12028;
inline constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
inline constexpr DWORD ERROR_INTERNET_FORCE_RETRY = 12032;
inline constexpr DWORD ERROR_INTERNET_INVALID_PROXY_REQUEST = 12033;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
inline constexpr DWORD ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR = 12039;
inline constexpr DWORD ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR = 12040;
inline constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
inline constexpr DWORD ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED = 12044;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_ERRORS = 12055;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_REV_FAILED = 12057;
inline constexpr DWORD ERROR_INTERNET_SEC_INVALID_CERT = 12169;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_REVOKED = 12170;
inline constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr DWORD ERROR_HTTP_DOWNLEVEL_SERVER = 12151;
inline constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr DWORD ERROR_HTTP_INVALID_HEADER = 12153;
inline constexpr DWORD ERROR_HTTP_INVALID_QUERY_REQUEST = 12154;
inline constexpr DWORD ERROR_HTTP_HEADER_ALREADY_EXISTS = 12155;
inline constexpr DWORD ERROR_HTTP_REDIRECT_FAILED = 12156;
inline constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
inline constexpr DWORD ERROR_HTTP_NOT_REDIRECTED = 12160;

// ---------------------------------------------------------------------------------------------
// The thirteen functions
// ---------------------------------------------------------------------------------------------

// A session. dwAccessType PRECONFIG reads the environment's proxy settings once, here (http_proxy,
// https_proxy, all_proxy, no_proxy, with curl's rules: docs/proxies.md); PROXY uses lpszProxy
// ("host:port" or "http://host:port") for every request; DIRECT uses none.
HINTERNET InternetOpenA(LPCSTR lpszAgent, DWORD dwAccessType, LPCSTR lpszProxy,
                        LPCSTR lpszProxyBypass, DWORD dwFlags);

// Registers the callback for the handle and the handles made from it later. Returns the
// previous callback, or INTERNET_INVALID_STATUS_CALLBACK for a bad handle.
INTERNET_STATUS_CALLBACK InternetSetStatusCallback(HINTERNET hInternet,
                                                   INTERNET_STATUS_CALLBACK lpfnInternetCallback);

// A connection to one host and port; nothing goes on the wire until a request is sent.
HINTERNET InternetConnectA(HINTERNET hInternet, LPCSTR lpszServerName, INTERNET_PORT nServerPort,
                           LPCSTR lpszUserName, LPCSTR lpszPassword, DWORD dwService, DWORD dwFlags,
                           DWORD_PTR dwContext);

BOOL InternetSetOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, DWORD dwBufferLength);

// lplpszAcceptTypes is a nullptr-terminated list, or nullptr. A method or object name holding
// CR, LF or another control byte is refused with ERROR_INVALID_PARAMETER.
HINTERNET HttpOpenRequestA(HINTERNET hConnect, LPCSTR lpszVerb, LPCSTR lpszObjectName,
                           LPCSTR lpszVersion, LPCSTR lpszReferrer, LPCSTR* lplpszAcceptTypes,
                           DWORD dwFlags, DWORD_PTR dwContext);

// Completes when the headers of the final response are in. dwHeadersLength may be (DWORD)-1 for
// a zero-terminated block. Sending again on the same handle restarts the request.
BOOL HttpSendRequestA(HINTERNET hRequest, LPCSTR lpszHeaders, DWORD dwHeadersLength,
                      LPVOID lpOptional, DWORD dwOptionalLength);

// Too small a buffer: FALSE, ERROR_INSUFFICIENT_BUFFER and the length needed in
// *lpdwBufferLength.
BOOL HttpQueryInfoA(HINTERNET hRequest, DWORD dwInfoLevel, LPVOID lpBuffer,
                    LPDWORD lpdwBufferLength, LPDWORD lpdwIndex);

// *lpdwNumberOfBytesRead is set to 0 first; TRUE with 0 bytes at the end of the body. In an
// asynchronous session: FALSE with ERROR_IO_PENDING when nothing is buffered, and the data and
// the count are written to the caller's buffer before the status-100 notification.
BOOL InternetReadFile(HINTERNET hFile, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead,
                      LPDWORD lpdwNumberOfBytesRead);

// Never waits for a callback running on another thread. A request handle's last notification is
// INTERNET_STATUS_HANDLE_CLOSING; none follows it.
BOOL InternetCloseHandle(HINTERNET hInternet);

BOOL InternetCrackUrlA(LPCSTR lpszUrl, DWORD dwUrlLength, DWORD dwFlags,
                       LPURL_COMPONENTSA lpUrlComponents);

BOOL InternetCombineUrlA(LPCSTR lpszBaseUrl, LPCSTR lpszRelativeUrl, LPSTR lpszBuffer,
                         LPDWORD lpdwBufferLength, DWORD dwFlags);

// Asks the installed credential provider for a user name and password for the request's last
// 401 or 407, puts them on the request and answers ERROR_INTERNET_FORCE_RETRY, or
// ERROR_CANCELLED when the provider declines.
DWORD InternetErrorDlg(HWND hWnd, HINTERNET hRequest, DWORD dwError, DWORD dwFlags,
                       LPVOID* lppvData);

// The calling thread's last extended error text (a server's or proxy's response line).
BOOL InternetGetLastResponseInfoA(LPDWORD lpdwError, LPSTR lpszBuffer, LPDWORD lpdwBufferLength);

// ---------------------------------------------------------------------------------------------
// Extension: the environment's proxy
// ---------------------------------------------------------------------------------------------

// The proxy ("scheme://host:port" as configured, "" for none) that a session opened now with
// INTERNET_OPEN_TYPE_PRECONFIG sends a request to lpszHost through, over https when fSecure is
// TRUE: the environment as it stands now, matched as the session matches it. *lpdwLength gives
// the buffer's size and comes back as the text's length; too small a buffer gives FALSE,
// ERROR_INSUFFICIENT_BUFFER and the size needed, its terminating zero included.
BOOL InternetGetEnvironmentProxyA(BOOL fSecure, LPCSTR lpszHost, LPSTR lpszProxy,
                                  LPDWORD lpdwLength);

// ---------------------------------------------------------------------------------------------
// Extension: credential providers for InternetErrorDlg
// ---------------------------------------------------------------------------------------------

struct INTERNET_CREDENTIAL_REQUEST {
  HINTERNET hRequest;
  DWORD dwStatusCode;  // 401 or 407
  BOOL fProxy;         // TRUE for a proxy's request
  LPCSTR lpszHost;     // the server or proxy that asks
  LPCSTR lpszRealm;    // from the challenge, or ""
};

// Fills the user name and password buffers (zero-terminated, at most the given sizes) and
// returns TRUE, or returns FALSE to cancel. Called on the thread that calls InternetErrorDlg.
using INTERNET_CREDENTIAL_PROVIDER = BOOL (*)(const INTERNET_CREDENTIAL_REQUEST* lpRequest,
                                              LPSTR lpszUserName, DWORD dwUserNameSize,
                                              LPSTR lpszPassword, DWORD dwPasswordSize,
                                              LPVOID lpContext);

// Installs a provider for the process; nullptr restores the default, which prompts on the
// controlling terminal when there is one and cancels otherwise. Returns the previous provider.
INTERNET_CREDENTIAL_PROVIDER InternetSetCredentialProvider(
    INTERNET_CREDENTIAL_PROVIDER lpfnProvider, LPVOID lpContext);

}  // namespace inet
}  // namespace orvane

#ifndef ORVANE_NO_USING_NAMESPACES
using namespace orvane::inet;
#endif
