// Reach into TOrvane's private steps for code of the unit that is not a member (and its tests).
// Not installed: applications see only the public surface.
#pragma once

#include <cstdint>

#include <uOrvane/uOrvane.h>

#include "request_core.h"

struct TOrvaneInternals {
  static void IstCallback(TOrvane& Instance, HINTERNET hInternet, DWORD_PTR dwContext,
                          DWORD dwInternetStatus, LPVOID lpvStatusInformation,
                          DWORD dwStatusInformationLength) {
    Instance.IstCallback(hInternet, dwContext, dwInternetStatus, lpvStatusInformation,
                         dwStatusInformationLength);
  }
  static void INetCheck(TOrvane& Instance, intptr_t Value) { Instance.INetCheck(Value); }
  static TRequestCore& Core(TOrvane& Instance) { return *Instance.FCore; }
};
