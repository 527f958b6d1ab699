#include "vcl/resources.h"

#include <map>
#include <mutex>
#include <utility>

#include "case_insensitive.h"

namespace {

struct TResourceTable {
  std::mutex mutex;
  std::map<std::pair<std::string, std::string>, std::vector<uint8_t>> resources;  // upper case

  static TResourceTable& Instance() {
    static TResourceTable table;
    return table;
  }
};

std::pair<std::string, std::string> Key(const std::string& type, const std::string& name) {
  return {vcl_detail::UpperCase(type), vcl_detail::UpperCase(name)};
}

}  // namespace

namespace orvane::vcl {

void RegisterResource(std::string type, std::string name, std::vector<uint8_t> data) {
  TResourceTable& table = TResourceTable::Instance();
  std::lock_guard lock(table.mutex);
  // Registering the same key again replaces the earlier data.
  table.resources[Key(type, name)] = std::move(data);
}

// The pointer stays valid after the lock is released, since map entries do not move and none are
// erased here, but a new registration under the same key changes the data behind it.
const std::vector<uint8_t>* FindResource(const std::string& type, const std::string& name) {
  TResourceTable& table = TResourceTable::Instance();
  std::lock_guard lock(table.mutex);
  auto it = table.resources.find(Key(type, name));
  return it != table.resources.end() ? &it->second : nullptr;
}

}  // namespace orvane::vcl
