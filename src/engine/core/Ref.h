#pragma once
// Weak handles between scene objects and components. A handle reads as empty once its referent
// has been destroyed, so nothing the game stores (an Instance, a dialog, a rope link) dangles.
#include <cstddef>
#include <memory>

namespace rs {

/// Shared by an object or component and every handle to it; `alive` drops when it is destroyed.
struct Lifetime {
    bool alive = true;
};

template <class T> class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) {
        if (p) {
            ptr_ = p;
            life_ = p->lifetime();
            rawLife_ = p->lifetime().get();
        }
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

    /// The referent, or nullptr once it is destroyed (or was never set).
    T* get() const {
        // Everything runs on one thread: while the weak reference has not expired the lifetime
        // record exists, so reading it through the raw pointer is safe and avoids the atomic
        // reference count traffic of lock() on every access.
        if (!ptr_ || life_.expired()) return nullptr;
        return rawLife_->alive ? ptr_ : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    /// Was set to something that has since been destroyed (as opposed to never set).
    bool expired() const { return ptr_ != nullptr && get() == nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    void reset() {
        ptr_ = nullptr;
        rawLife_ = nullptr;
        life_.reset();
    }

  private:
    T* ptr_ = nullptr;
    std::weak_ptr<Lifetime> life_;
    const Lifetime* rawLife_ = nullptr;
};

} // namespace rs
