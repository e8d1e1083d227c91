// The callback through which controls report clicks, scrolls and changes: a method and
// the object it is called on. Controls only hold a pointer; the window that made the
// delegate deletes it.
#pragma once
#include <cstdint>

namespace zolu {

class CDelegate {
 public:
  virtual ~CDelegate() = default;
  // Both slots make the same call; the toolkit calls Invoke.
  virtual void Call(intptr_t value) { Invoke(value); }
  virtual void Invoke(intptr_t value) = 0;
};

template <class T>
class CMethodDelegate final : public CDelegate {
 public:
  using Method = void (T::*)(intptr_t);
  CMethodDelegate(T* target, Method method) : method_(method), target_(target) {}
  void Invoke(intptr_t value) override {
    if (target_ && method_) (target_->*method_)(value);
  }

 private:
  Method method_;
  T* target_;
};

// A delegate calling a plain function with a context pointer (tests, the gallery).
class CFunctionDelegate final : public CDelegate {
 public:
  using Function = void (*)(void* context, intptr_t value);
  CFunctionDelegate(Function function, void* context) : function_(function), context_(context) {}
  void Invoke(intptr_t value) override {
    if (function_) function_(context_, value);
  }

 private:
  Function function_;
  void* context_;
};

}  // namespace zolu
