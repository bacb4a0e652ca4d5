#pragma once
// Reference-counted engine objects with deferred deletion.
//
// Every engine object derives from CPRefObject. An object whose count falls to zero is not destroyed at once:
// it is queued, and the queue is emptied at fixed points (once per kernel pass, and during start-up and
// shut-down), so an object released in the middle of a pass stays valid until the pass ends.
// RefPtr<T> is the only owner type; raw pointers to engine objects are borrowed or back pointers.

#include <cstdint>
#include <list>
#include <string>
#include <type_traits>
#include <utility>

class CPRefObject
{
public:
    CPRefObject(const CPRefObject&) = delete;
    CPRefObject& operator=(const CPRefObject&) = delete;

    virtual ~CPRefObject();
    virtual void AddRef();
    // Gives one reference back. Never destroys the object: at zero it is queued for the next collection.
    virtual void Release();
    // Size in bytes of the object's class, as the class reports it.
    virtual uint32_t GetSize() const = 0;
    // The class name; classes whose instances carry a name append it.
    virtual std::string GetClassName() const = 0;

    int32_t GetRefCount() const { return m_refCount; }
    bool IsPending() const { return m_pending; }

protected:
    CPRefObject();

private:
    friend void CollectDeletedObjects();
    friend void DestroyAllObjects(bool report);

    enum class Listed : uint8_t
    {
        None,
        Live,
        Deletion
    };

    std::list<CPRefObject*>::iterator m_registryPos;
    Listed m_listed = Listed::None;
    bool m_pending = false;
    int32_t m_refCount = 0;
};

// Destroys every object queued so far. Objects whose counts reach zero while these destructors run are
// destroyed by the next call, not by this one.
void CollectDeletedObjects();
// Whether objects wait in the deletion queue.
bool HasDeletedObjects();
// Logs one line per registered object (channel 0).
void ReportLiveObjects();
// The final sweep: destroys every queued and every registered object; with `report` each is logged first.
void DestroyAllObjects(bool report);
// Whether `address` is an engine object that has been constructed and not yet destroyed. O(1).
bool IsLiveObject(const void* address);
// The engine object at `address` when one lives there and is not waiting for destruction (an object whose
// count has reached zero is destroyed at the next collection whatever happens, so nobody may take it up
// again); null for anything else. Addresses are those of the CPRefObject base.
CPRefObject* UsableObjectAt(const void* address);
// Number of objects constructed and not yet destroyed.
size_t CountLiveObjects();
// True while DestroyAllObjects runs.
bool IsShuttingDown();

namespace refobject_detail
{
// Releases `object` unless the final sweep has already destroyed it.
void SafeRelease(CPRefObject* object);
} // namespace refobject_detail

template <class T> class RefPtr
{
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    RefPtr(T* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    RefPtr(const RefPtr& other) : RefPtr(other.m_p) {}
    RefPtr(RefPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    RefPtr(const RefPtr<U>& other) : RefPtr(other.Get())
    {
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    RefPtr(RefPtr<U>&& other) noexcept : m_p(other.Detach())
    {
    }
    ~RefPtr()
    {
        if (m_p)
            refobject_detail::SafeRelease(m_p);
    }

    RefPtr& operator=(const RefPtr& other) { return Assign(other.m_p); }
    RefPtr& operator=(T* p) { return Assign(p); }
    RefPtr& operator=(std::nullptr_t) { return Assign(nullptr); }
    RefPtr& operator=(RefPtr&& other) noexcept
    {
        if (this != &other)
        {
            T* old = std::exchange(m_p, std::exchange(other.m_p, nullptr));
            if (old)
                refobject_detail::SafeRelease(old);
        }
        return *this;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // Hands the held reference to the caller without releasing it.
    T* Detach() { return std::exchange(m_p, nullptr); }

    friend bool operator==(const RefPtr& a, const RefPtr& b) { return a.m_p == b.m_p; }
    friend bool operator==(const RefPtr& a, const T* b) { return a.m_p == b; }
    friend bool operator==(const RefPtr& a, std::nullptr_t) { return a.m_p == nullptr; }

private:
    RefPtr& Assign(T* p)
    {
        T* old = m_p;
        m_p = p;
        if (m_p)
            m_p->AddRef();
        if (old)
            refobject_detail::SafeRelease(old);
        return *this;
    }

    T* m_p = nullptr;
};

// Creates an engine object; the caller gets one counted reference.
template <class T, class... Args> RefPtr<T> MakeRef(Args&&... args)
{
    return RefPtr<T>(new T(std::forward<Args>(args)...));
}
