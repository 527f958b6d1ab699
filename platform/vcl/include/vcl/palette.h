// The component palette: registered component classes grouped by page, in registration order.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "vcl/classes_registry.h"
#include "vcl/resources.h"

#include <orvane/export.h>

namespace orvane {
namespace ORVANE_API vcl {

// Adds the classes to the page (created on first use); a class already on the page stays where
// it is. Raises EComponentError for a null class or an empty page name. Thread-safe.
void RegisterComponents(const std::string& page, std::initializer_list<TComponentClass> classes);

// Page names in the order they were first used.
std::vector<std::string> PalettePages();
// Class names on the page, in registration order; empty for an unknown page.
std::vector<std::string> PaletteClasses(const std::string& page);

}  // namespace vcl
}  // namespace orvane

#ifndef ORVANE_NO_USING_NAMESPACES
using namespace orvane::vcl;
#endif
