// TNotifyEvent: an event handler taking the sender. It holds a code part (what is called) and a
// data part (the object a member function is bound to, nullptr for a free callable).
//
// An event is assigned when its code part is set. Two events are equal when they call the same
// code on the same object; copies of an event bound to a free callable are equal to each other.
// Calling is const and may happen from several threads at once; the handler itself must allow
// that.
#pragma once

#include <array>
#include <concepts>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include <orvane/export.h>

namespace orvane {
namespace ORVANE_API vcl {

class TObject;
class TNotifyEvent;

// A free callable that can be bound to a TNotifyEvent.
template <class F>
concept NotifyCallable = !std::is_same_v<std::decay_t<F>, TNotifyEvent> &&
                         std::is_invocable_v<const std::decay_t<F>&, TObject*>;

class TNotifyEvent {
 public:
  TNotifyEvent() = default;

  // Binds method to object (method may be one of a base class B of T; Data() is then the B part
  // of object). A null object or method leaves the event unassigned.
  template <class B, std::derived_from<B> T>
  TNotifyEvent(T* object, void (B::*method)(TObject* Sender)) {
    using Method = void (B::*)(TObject*);
    static_assert(sizeof(Method) <= sizeof(Code), "member function pointer too large");
    if (object == nullptr || method == nullptr) return;
    data_ = static_cast<B*>(object);
    std::memcpy(code_.data(), &method, sizeof(Method));
    codeType_ = &typeid(Method);
    invoke_ = [](const TNotifyEvent& self, TObject* sender) {
      Method bound;
      std::memcpy(&bound, self.code_.data(), sizeof(Method));
      (static_cast<B*>(self.data_)->*bound)(sender);
    };
  }

  // Binds a free callable taking TObject*. An empty callable leaves the event unassigned.
  template <NotifyCallable F>
  explicit TNotifyEvent(F callable) {
    auto function = std::make_shared<const std::function<void(TObject*)>>(std::move(callable));
    if (!*function) return;
    callable_ = std::move(function);
    invoke_ = [](const TNotifyEvent& self, TObject* sender) { (*self.callable_)(sender); };
  }

  bool Assigned() const { return invoke_ != nullptr; }
  void* Data() const { return data_; }

  // Calls the handler; an unassigned event does nothing.
  void operator()(TObject* Sender) const {
    if (invoke_) invoke_(*this, Sender);
  }

  friend bool operator==(const TNotifyEvent& a, const TNotifyEvent& b) {
    if (a.data_ != b.data_ || a.callable_ != b.callable_) return false;
    if (a.codeType_ == nullptr || b.codeType_ == nullptr) return a.codeType_ == b.codeType_;
    return *a.codeType_ == *b.codeType_ && a.code_ == b.code_;
  }

 private:
  using Code = std::array<unsigned char, 2 * sizeof(void*)>;
  using Invoker = void (*)(const TNotifyEvent&, TObject*);

  Invoker invoke_ = nullptr;
  void* data_ = nullptr;
  Code code_{};                               // a bound member function's pointer, as bytes
  const std::type_info* codeType_ = nullptr;  // its type; nullptr for a free callable
  std::shared_ptr<const std::function<void(TObject*)>> callable_;
};

}  // namespace vcl
}  // namespace orvane

#ifndef ORVANE_NO_USING_NAMESPACES
using namespace orvane::vcl;
#endif
