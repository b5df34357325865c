// A value of each thread, made on its first use in that thread and
// destroyed when the thread ends: what `thread_local` gives, behind one
// seam. MinGW's emulated thread-local storage frees a thread's storage
// before the destructors of its C++ `thread_local` objects run, so that a
// thread ending with such an object (a parser keeping its buffers) corrupts
// the heap; on Windows the value lives in fiber-local storage instead, whose
// callback destroys it while the thread can still run code.
#pragma once

namespace mq {

#ifdef _WIN32
namespace detail {
// An index of fiber-local storage whose values `destroy` deletes; never freed.
unsigned long NewFiberSlot(void (*destroy)(void*));
void* FiberSlotValue(unsigned long slot);
void SetFiberSlotValue(unsigned long slot, void* value);
}  // namespace detail

template <class T, class Tag = T>
T& ThreadValue() {
  static const unsigned long slot = detail::NewFiberSlot([](void* p) { delete static_cast<T*>(p); });
  void* p = detail::FiberSlotValue(slot);
  if (p == nullptr) {
    p = new T();
    detail::SetFiberSlotValue(slot, p);
  }
  return *static_cast<T*>(p);
}
#else
// Tag tells apart two values of the same type.
template <class T, class Tag = T>
T& ThreadValue() {
  thread_local T value;
  return value;
}
#endif

}  // namespace mq
