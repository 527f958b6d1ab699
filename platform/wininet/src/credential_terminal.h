// The default credential provider: a prompt on the controlling terminal.
#pragma once

#include <wininet.h>

namespace wininet {

// Asks for a user name (echoed) and a password (not echoed; the terminal's settings are restored
// on every path) on the terminal device at terminal_path. FALSE, with both buffers emptied, when
// the device cannot be opened or is no terminal, or the input ends before a full line. Longer
// input than a buffer holds is cut to fit. The password is never written anywhere.
BOOL PromptForCredentials(const char* terminal_path, const INTERNET_CREDENTIAL_REQUEST& request,
                          LPSTR user_name, DWORD user_name_size, LPSTR password,
                          DWORD password_size);

// PromptForCredentials on the controlling terminal (/dev/tty); cancels when there is none.
BOOL TerminalCredentialProvider(const INTERNET_CREDENTIAL_REQUEST* request, LPSTR user_name,
                                DWORD user_name_size, LPSTR password, DWORD password_size,
                                LPVOID context);

}  // namespace wininet
