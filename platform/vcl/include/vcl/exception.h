// Exceptions of the framework. Exception carries a message; what() returns it. An exception
// carried across threads (std::exception_ptr) keeps its class and message.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "vcl/format.h"

#include <orvane/export.h>

namespace orvane {
namespace ORVANE_API vcl {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  // The message is Format(format, args).
  Exception(std::string_view format, std::initializer_list<TVarRec> args)
      : message_(Format(format, args)) {}
  virtual ~Exception() = default;

  const std::string& Message() const { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// A value could not be converted or formatted (bad Format directive or argument, bad Assign).
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// An index of a list is out of range.
class EListError : public Exception {
 public:
  using Exception::Exception;
};

// A stream operation failed (short read or write, bad seek, size beyond limits).
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

// Memory could not be allocated.
class EOutOfMemory : public Exception {
 public:
  using Exception::Exception;
};

// A component operation was refused (an invalid or duplicate name).
class EComponentError : public Exception {
 public:
  using Exception::Exception;
};

// Form files: EReadError while reading, EWriteError while writing, EClassNotFound for a class
// that is not registered.
class EFilerError : public Exception {
 public:
  using Exception::Exception;
};
class EReadError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
class EWriteError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
class EClassNotFound : public EFilerError {
 public:
  using EFilerError::EFilerError;
};

}  // namespace vcl
}  // namespace orvane

#ifndef ORVANE_NO_USING_NAMESPACES
using namespace orvane::vcl;
#endif
