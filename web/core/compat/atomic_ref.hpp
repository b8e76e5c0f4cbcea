// std::atomic_ref for the C++ library of Debian's emscripten 3.1.6 (libc++
// 14), which lacks it; force-included into the WebAssembly build only. It
// covers what the library's sources use: load, store, fetch_or, fetch_and.
#pragma once

#include <atomic>

#if defined(__EMSCRIPTEN__) && !defined(__cpp_lib_atomic_ref)
namespace std {

template <class T> class atomic_ref {
  public:
    explicit atomic_ref(T &object) noexcept : object_(&object) {}
    T load(memory_order = memory_order_seq_cst) const noexcept {
        return __atomic_load_n(object_, __ATOMIC_SEQ_CST);
    }
    void store(T value, memory_order = memory_order_seq_cst) const noexcept {
        __atomic_store_n(object_, value, __ATOMIC_SEQ_CST);
    }
    T fetch_or(T bits, memory_order = memory_order_seq_cst) const noexcept {
        return __atomic_fetch_or(object_, bits, __ATOMIC_SEQ_CST);
    }
    T fetch_and(T bits, memory_order = memory_order_seq_cst) const noexcept {
        return __atomic_fetch_and(object_, bits, __ATOMIC_SEQ_CST);
    }

  private:
    T *object_;
};

} // namespace std
#endif
