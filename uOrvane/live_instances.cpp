// The registry of live instances.
#include "live_instances.h"

#include <mutex>
#include <unordered_map>

namespace {

std::mutex LiveInstancesLock;
uint64_t LastSerial = 0;  // guarded by LiveInstancesLock
// Built on first use, so it is ready even for a static initialiser elsewhere. Callers hold
// LiveInstancesLock.
std::unordered_map<TOrvane*, uint64_t>& LiveInstances() {
  static std::unordered_map<TOrvane*, uint64_t> instances;  // the serial of each
  return instances;
}

}  // namespace

namespace relay {

uint64_t RegisterInstance(TOrvane* instance) {
  std::lock_guard lock(LiveInstancesLock);
  // Serials start at 1, which leaves 0 free to mean any registration in IsLive.
  const uint64_t serial = ++LastSerial;
  LiveInstances()[instance] = serial;
  return serial;
}

void UnregisterInstance(TOrvane* instance) {
  std::lock_guard lock(LiveInstancesLock);
  LiveInstances().erase(instance);
}

bool IsLive(TOrvane* instance, uint64_t serial) {
  std::lock_guard lock(LiveInstancesLock);
  const auto entry = LiveInstances().find(instance);
  // If an address was registered as 5, removed and registered again as 8, serial 5 fails while 8
  // and 0 pass.
  return entry != LiveInstances().end() && (serial == 0 || entry->second == serial);
}

}  // namespace relay
