// The registry of live instances (inside the unit).
#pragma once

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

}  // namespace relay
