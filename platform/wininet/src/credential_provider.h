// The process's credential provider, which InternetErrorDlg asks for a user name and password.
#pragma once

#include <wininet.h>

namespace wininet {

struct CredentialProvider {
  INTERNET_CREDENTIAL_PROVIDER function;
  LPVOID context;
};

// The provider installed by InternetSetCredentialProvider, or the terminal prompt.
CredentialProvider CurrentCredentialProvider();

}  // namespace wininet
