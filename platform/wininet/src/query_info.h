// HttpQueryInfoA's answers from a final response.
#pragma once

#include <windows.h>

#include "response.h"

namespace wininet {

// Fills the caller's buffer for dwInfoLevel (a query code with HTTP_QUERY_FLAG_NUMBER; the
// caller answers HTTP_QUERY_FLAG_REQUEST_HEADERS from the request's own headers). Returns
// ERROR_SUCCESS, or the code to report: ERROR_INSUFFICIENT_BUFFER (with the length needed,
// terminating zero included, in *length), ERROR_HTTP_HEADER_NOT_FOUND or
// ERROR_HTTP_INVALID_QUERY_REQUEST. For header queries *index, when given, selects the
// occurrence and is advanced past it on success.
DWORD QueryResponseInfo(const Response& response, DWORD info_level, void* buffer, DWORD* length,
                        DWORD* index);

}  // namespace wininet
