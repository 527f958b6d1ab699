// The registry of live instances and the request handles each has open.
#include "live_instances.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// Tracks which instances exist and which request handles belong to each, so that late messages and
// notifications can be refused. A handle enters the open list, moves to the closing list when its
// instance closes it, and leaves with its closing notification. One lock covers the map, both
// lists and the serial counter, since callers may be on different threads.
std::mutex LiveInstancesLock;
uint64_t LastSerial = 0;  // guarded by LiveInstancesLock
struct TRegistration {
  uint64_t serial;
  std::vector<HINTERNET> requests;  // open request handles
  std::vector<HINTERNET> closing;   // closed by the instance, their closing not yet notified
};
// Built on first use, so it exists however early the first registration comes.
std::unordered_map<TOrvane*, TRegistration>& LiveInstances() {
  static std::unordered_map<TOrvane*, TRegistration> instances;
  return instances;
}

}  // namespace

namespace relay {

uint64_t RegisterInstance(TOrvane* instance) {
  std::lock_guard lock(LiveInstancesLock);
  // Counting starts at 1, which leaves 0 free to mean "any registration" in IsLive.
  const uint64_t serial = ++LastSerial;
  LiveInstances()[instance] = TRegistration{serial, {}, {}};
  return serial;
}

void UnregisterInstance(TOrvane* instance) {
  std::lock_guard lock(LiveInstancesLock);
  // Both handle lists go with the entry, so later notifications for them find nothing and are
  // refused.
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

namespace {

// Takes `request` out of `handles`; false when it is not there.
bool Remove(std::vector<HINTERNET>& handles, HINTERNET request) {
  const auto found = std::find(handles.begin(), handles.end(), request);
  if (found == handles.end()) return false;
  handles.erase(found);
  return true;
}

}  // namespace

void CloseRequestHandle(TOrvane* instance, HINTERNET request) {
  std::lock_guard lock(LiveInstancesLock);
  const auto entry = LiveInstances().find(instance);
  // An unknown instance or a handle already moved changes nothing, so a second close adds no
  // duplicate.
  if (entry == LiveInstances().end() || !Remove(entry->second.requests, request)) return;
  entry->second.closing.push_back(request);
}

bool TakeNotification(TOrvane* instance, HINTERNET request, DWORD status) {
  std::lock_guard lock(LiveInstancesLock);
  const auto entry = LiveInstances().find(instance);
  if (entry == LiveInstances().end()) return false;
  TRegistration& registration = entry->second;
  if (status == INTERNET_STATUS_HANDLE_CLOSING) {
    // The handle may still be open here if it was not closed through CloseRequestHandle, so both
    // lists are tried.
    return Remove(registration.requests, request) || Remove(registration.closing, request);
  }
  // Handles in the closing list are left out on purpose: their progress is refused.
  const auto& open = registration.requests;
  return std::find(open.begin(), open.end(), request) != open.end();
}

}  // namespace relay
