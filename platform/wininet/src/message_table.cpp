// The "wininet.dll" message table: a text for every code the layer reports. Registered when the
// library is loaded.
#include <iterator>

#include <wininet.h>

namespace {

// Each row pairs an error code with its text, and a code appears in one row only. The texts end in
// CR LF, as Windows system messages do, so a caller that prints one gets a finished line. None
// holds a percent sign, so formatting one needs no insert arguments. The rows are not sorted by
// value throughout: ERROR_INTERNET_SEC_INVALID_CERT (12169) and ERROR_INTERNET_SEC_CERT_REVOKED
// (12170) stand with the other certificate rows, ahead of ERROR_HTTP_HEADER_NOT_FOUND (12150). A
// binary search over the array could therefore miss rows. A new code can go wherever it reads
// best.
constexpr MESSAGE_TABLE_ENTRY kMessages[] = {
    {ERROR_INVALID_HANDLE, "The handle is not valid or has been closed.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory to complete the operation.\r\n"},
    {ERROR_INVALID_PARAMETER, "A parameter passed to the function is not valid.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, "The buffer is too small for the data.\r\n"},
    {ERROR_IO_PENDING, "The operation is in progress and will complete later.\r\n"},
    {ERROR_CANCELLED, "The operation was cancelled by the user.\r\n"},
    {ERROR_INTERNET_OUT_OF_HANDLES, "No more internet handles can be created.\r\n"},
    {ERROR_INTERNET_TIMEOUT, "The operation did not complete in the time allowed.\r\n"},
    {ERROR_INTERNET_EXTENDED_ERROR, "The server reported an error.\r\n"},
    {ERROR_INTERNET_INTERNAL_ERROR, "The internet layer failed internally.\r\n"},
    {ERROR_INTERNET_INVALID_URL, "The URL is malformed.\r\n"},
    {ERROR_INTERNET_UNRECOGNIZED_SCHEME, "The URL does not name a known scheme.\r\n"},
    {ERROR_INTERNET_NAME_NOT_RESOLVED, "The server name could not be resolved.\r\n"},
    {ERROR_INTERNET_PROTOCOL_NOT_FOUND, "No protocol is available for the request.\r\n"},
    {ERROR_INTERNET_INVALID_OPTION, "The option is not known.\r\n"},
    {ERROR_INTERNET_BAD_OPTION_LENGTH, "The length given for the option is wrong.\r\n"},
    {ERROR_INTERNET_OPTION_NOT_SETTABLE, "The option can only be read, not set.\r\n"},
    {ERROR_INTERNET_SHUTDOWN, "The internet layer is shutting down.\r\n"},
    {ERROR_INTERNET_INCORRECT_USER_NAME, "The server refused the user name.\r\n"},
    {ERROR_INTERNET_INCORRECT_PASSWORD, "The server refused the password.\r\n"},
    {ERROR_INTERNET_LOGIN_FAILURE, "Logging on to the server failed.\r\n"},
    {ERROR_INTERNET_INVALID_OPERATION, "The operation is not allowed here.\r\n"},
    {ERROR_INTERNET_OPERATION_CANCELLED, "The operation was cancelled before it completed.\r\n"},
    {ERROR_INTERNET_INCORRECT_HANDLE_TYPE, "The handle is of the wrong kind for this call.\r\n"},
    {ERROR_INTERNET_INCORRECT_HANDLE_STATE,
     "The handle is not in a state that allows this call.\r\n"},
    {ERROR_INTERNET_NOT_PROXY_REQUEST, "The request cannot be made through a proxy.\r\n"},
    {ERROR_INTERNET_ITEM_NOT_FOUND, "The requested item was not found.\r\n"},
    {ERROR_INTERNET_CANNOT_CONNECT, "The connection to the server could not be made.\r\n"},
    {ERROR_INTERNET_CONNECTION_ABORTED, "The connection to the server was ended.\r\n"},
    {ERROR_INTERNET_CONNECTION_RESET, "The server reset the connection.\r\n"},
    {ERROR_INTERNET_FORCE_RETRY, "The request must be sent again.\r\n"},
    {ERROR_INTERNET_INVALID_PROXY_REQUEST, "The request to the proxy is not valid.\r\n"},
    {ERROR_INTERNET_SEC_CERT_DATE_INVALID,
     "The server's certificate has expired or is not yet valid.\r\n"},
    {ERROR_INTERNET_SEC_CERT_CN_INVALID,
     "The server's certificate was issued for another host name.\r\n"},
    {ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR, "A redirect would move from http to https.\r\n"},
    {ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR, "A redirect would move from https to http.\r\n"},
    {ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED,
     "The server refused the connection for want of a client certificate it accepts.\r\n"},
    {ERROR_INTERNET_INVALID_CA, "The server's certificate comes from an untrusted issuer.\r\n"},
    {ERROR_INTERNET_SEC_CERT_ERRORS, "The server's certificate has errors.\r\n"},
    {ERROR_INTERNET_SEC_CERT_REV_FAILED,
     "Whether the server's certificate was revoked could not be checked.\r\n"},
    {ERROR_INTERNET_SEC_INVALID_CERT, "The server's certificate is not valid.\r\n"},
    {ERROR_INTERNET_SEC_CERT_REVOKED, "The server's certificate has been revoked.\r\n"},
    {ERROR_HTTP_HEADER_NOT_FOUND, "The requested header is not in the response.\r\n"},
    {ERROR_HTTP_DOWNLEVEL_SERVER, "The server gave no headers in its response.\r\n"},
    {ERROR_HTTP_INVALID_SERVER_RESPONSE, "The server's response could not be understood.\r\n"},
    {ERROR_HTTP_INVALID_HEADER, "A header given for the request is not valid.\r\n"},
    {ERROR_HTTP_INVALID_QUERY_REQUEST, "The header query is not valid.\r\n"},
    {ERROR_HTTP_HEADER_ALREADY_EXISTS, "The header is already present in the request.\r\n"},
    {ERROR_HTTP_REDIRECT_FAILED, "The redirect could not be followed.\r\n"},
    {ERROR_INTERNET_SECURITY_CHANNEL_ERROR, "The secure connection to the server failed.\r\n"},
    {ERROR_HTTP_NOT_REDIRECTED, "The request was not redirected.\r\n"},
};

// Initialising this constant is what makes the registration call, so it runs with the library's
// dynamic initialisers and no function has to be called for it. The table is constexpr and thus
// complete before any dynamic initialiser runs, and its static storage keeps the pointer passed
// here valid for as long as the library stays loaded. The language sets no order between this
// initialiser and those of other source files, so the call must not come to depend on one of them.
// The count is taken from the array itself; adding or removing a row needs no change here.
const HMODULE kModule =
    RegisterModuleMessageTable("wininet.dll", kMessages, static_cast<DWORD>(std::size(kMessages)));

}  // namespace
