// The registry of live instances and the request handles each has open.
#include "live_instances.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

std::mutex LiveInstancesLock;
uint64_t LastSerial = 0;  // guarded by LiveInstancesLock
struct TRegistration {
  uint64_t serial;
  std::vector<HINTERNET> requests;  // open request handles
};
std::unordered_map<TOrvane*, TRegistration>& LiveInstances() {
  static std::unordered_map<TOrvane*, TRegistration> instances;
  return instances;
}

}  // namespace

namespace relay {

uint64_t RegisterInstance(TOrvane* instance) {
  std::lock_guard lock(LiveInstancesLock);
  const uint64_t serial = ++LastSerial;
  LiveInstances()[instance] = TRegistration{serial, {}};
  return serial;
}

void UnregisterInstance(TOrvane* instance) {
  std::lock_guard lock(LiveInstancesLock);
  LiveInstances().erase(instance);
}

bool IsLive(TOrvane* instance, uint64_t serial) {
  std::lock_guard lock(LiveInstancesLock);
  const auto entry = LiveInstances().find(instance);
  return entry != LiveInstances().end() && (serial == 0 || entry->second.serial == serial);
}

void AddRequestHandle(TOrvane* instance, HINTERNET request) {
  std::lock_guard lock(LiveInstancesLock);
  const auto entry = LiveInstances().find(instance);
  if (entry != LiveInstances().end()) entry->second.requests.push_back(request);
}

bool TakeNotification(TOrvane* instance, HINTERNET request, DWORD status) {
  std::lock_guard lock(LiveInstancesLock);
  const auto entry = LiveInstances().find(instance);
  if (entry == LiveInstances().end()) return false;
  std::vector<HINTERNET>& requests = entry->second.requests;
  const auto open = std::find(requests.begin(), requests.end(), request);
  if (open == requests.end()) return false;
  if (status == INTERNET_STATUS_HANDLE_CLOSING) requests.erase(open);
  return true;
}

}  // namespace relay
