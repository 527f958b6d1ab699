#include "state.h"

namespace orvane::windows {

std::mutex& StateMutex() {
  // Never destroyed: threads may still end (and tear down their queues) while the process exits.
  static auto* mutex = new std::mutex;
  return *mutex;
}

}  // namespace orvane::windows
