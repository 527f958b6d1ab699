// Named binary resources of the program (palette bitmaps under type "BITMAP").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <orvane/export.h>

namespace orvane {
namespace ORVANE_API vcl {

// Stores data under type and name (both compared without regard to case), replacing an earlier
// resource of the same type and name. Thread-safe.
void RegisterResource(std::string type, std::string name, std::vector<uint8_t> data);

// The resource's bytes, or nullptr. The pointer stays valid until the resource is registered
// again.
const std::vector<uint8_t>* FindResource(const std::string& type, const std::string& name);

}  // namespace vcl
}  // namespace orvane

#ifndef ORVANE_NO_USING_NAMESPACES
using namespace orvane::vcl;
#endif
