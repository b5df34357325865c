#ifdef _WIN32

#include "support/thread_value.h"

#include <windows.h>

#include <cstdlib>

namespace mq::detail {

unsigned long NewFiberSlot(void (*destroy)(void*)) {
  DWORD slot = ::FlsAlloc(reinterpret_cast<PFLS_CALLBACK_FUNCTION>(destroy));
  // Only a process out of slots (thousands of them) gets here; nothing can
  // go on without per-thread state.
  if (slot == FLS_OUT_OF_INDEXES) std::abort();
  return slot;
}

void* FiberSlotValue(unsigned long slot) { return ::FlsGetValue(slot); }

void SetFiberSlotValue(unsigned long slot, void* value) {
  if (!::FlsSetValue(slot, value)) std::abort();
}

}  // namespace mq::detail

#endif  // _WIN32
