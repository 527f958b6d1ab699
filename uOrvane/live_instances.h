// The registry of live instances (inside the unit).
#pragma once

#include <wininet.h>

#include <cstdint>

class TOrvane;

namespace relay {

// Live instances: a message that names an instance no longer alive is dropped. Each registration
// gets a serial number of its own, so a message meant for a destroyed instance is not taken by a
// new one that was given the same address.
uint64_t RegisterInstance(TOrvane* instance);
void UnregisterInstance(TOrvane* instance);
// True when `instance` is live and, unless `serial` is 0, still the registration it numbers.
bool IsLive(TOrvane* instance, uint64_t serial);

// The request handles a live instance has open: a notification is taken only for one of them,
// so a late notification of a destroyed instance never reaches a new one at the same address.
// Once the instance has closed a handle only its closing notification, the last, is taken
// (progress of a request already cleaned up would overwrite the next request's state); that
// notification also forgets the handle.
void AddRequestHandle(TOrvane* instance, HINTERNET request);
void CloseRequestHandle(TOrvane* instance, HINTERNET request);
bool TakeNotification(TOrvane* instance, HINTERNET request, DWORD status);

}  // namespace relay
