// Form files: the text form of a root component, its published properties and those of the
// components it owns.
//
//   object Form1: TMyForm
//     Caption = 'Main'
//     object Client1: TMyComponent
//       Port = 8080
//       URL = 'http://example.test/'#13#10
//       Flags = [fA, fC]
//       Headers.Strings = (
//         'Accept: */*'
//         'X-A: 1')
//       OnDone = Client1Done
//     end
//   end
//
// Values: integers in decimal; booleans True/False; strings single-quoted ('' for a quote) with
// bytes below 32 and 127 outside the quotes as #nn; sets as [a, b]; string lists as a
// parenthesised list of strings; events as the name of a method of the root's class
// (RegisterFormMethods). An unnamed owned component is written as "object TClass".
#pragma once

#include <string>
#include <string_view>

#include "vcl/component.h"

#include <orvane/export.h>

namespace orvane {
namespace ORVANE_API vcl {

// Writes root (whose class must be registered) and every component it owns, each with its
// published properties in declared order. Left out: a value equal to its declared default, empty
// strings and lists, secrets, and events not bound to a registered method of root. Raises
// EClassNotFound for an unregistered class.
std::string WriteComponentRes(TComponent* root);

// Reads text into the existing root: an owned component named in the file is reused when root
// already owns one of that name and class, else created with its class's factory (owner root).
// The whole text is checked first (syntax, classes, properties, values, set members, event
// methods, names); a fault raises EReadError naming the line, and no setter has run. Then every
// property is set through its setter in file order, with csLoading and csReading set on the
// components being read, and Loaded() is called on each of them (root first). An exception
// raised by a setter is raised again as EReadError naming the line.
void ReadComponentRes(std::string_view text, TComponent* root);

}  // namespace vcl
}  // namespace orvane

#ifndef ORVANE_NO_USING_NAMESPACES
using namespace orvane::vcl;
#endif
