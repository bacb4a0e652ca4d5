#pragma once
// Shared engine objects by name: the first request makes an object, later requests get the same one while it
// lives. Effects, textures, texture sets and materials are cached this way.
//
// How to add a cached resource: the resource class derives from CPCachedObject and has a default
// constructor and `bool Load(const std::string& name)` (false when it can't be used); its manager holds a
// `CPNamedCache<CPThing>` and answers requests with `m_things.Load(name, fallbackName)`. A destroyed object
// leaves its cache by itself. Objects made of other objects (texture sets, materials) are cached with Get,
// under a key of what they are made of.

#include "core/RefObject.h"

#include <cassert>
#include <string>
#include <vector>

class CPCachedObject;

// What a cached object tells its cache.
class IPObjectCache
{
public:
    // `object` is being destroyed: every key it is cached under goes.
    virtual void Forget(const CPCachedObject* object) = 0;

protected:
    ~IPObjectCache() = default;
};

// Base of the objects a CPNamedCache hands out: when one is destroyed it leaves its cache.
class CPCachedObject : public CPRefObject
{
public:
    ~CPCachedObject() override
    {
        if (m_cache)
            m_cache->Forget(this);
    }

private:
    template <class T, class Key> friend class CPNamedCache;
    IPObjectCache* m_cache = nullptr;
};

// The cache holds no references: an object nobody holds goes away and is made again on the next request.
// Lookups are linear: a cache holds tens to a few hundred objects and is asked when something loads, not
// during a frame. `T` derives from CPCachedObject; `Key` needs only ==.
template <class T, class Key = std::string> class CPNamedCache final : public IPObjectCache
{
public:
    CPNamedCache() = default;
    CPNamedCache(const CPNamedCache&) = delete;
    CPNamedCache& operator=(const CPNamedCache&) = delete;
    // Objects that outlive the cache have nothing to tell it.
    ~CPNamedCache()
    {
        for (const PEntry& entry : m_entries)
            entry.object->m_cache = nullptr;
    }

    // The object cached under `key`; null when there is none but one waiting for destruction (the
    // collection frees such an object whatever its count, so it is never handed out again).
    T* Find(const Key& key) const
    {
        for (const PEntry& entry : m_entries)
            if (entry.key == key && !entry.object->IsPending())
                return static_cast<T*>(entry.object);
        return nullptr;
    }

    // The object cached under `key`; when there is none, the object `make()` answers (a RefPtr<T>), from
    // then on cached under `key`. The caller gets one counted reference.
    template <class Make> RefPtr<T> Get(const Key& key, Make&& make)
    {
        if (T* cached = Find(key))
            return RefPtr<T>(cached);
        RefPtr<T> object = make();
        CPCachedObject* entry = object.Get();
        assert(!entry->m_cache || entry->m_cache == this);
        entry->m_cache = this;
        m_entries.push_back({key, entry});
        return object;
    }

    // Get for a resource read by name: a new T whose Load(key) succeeds, else the object of `fallback`,
    // loaded once and shared by every key that fails. Cached under `key` either way.
    RefPtr<T> Load(const Key& key, const Key& fallback)
    {
        return Get(key,
                   [&]
                   {
                       RefPtr<T> object = MakeRef<T>();
                       if (!object->Load(key) && !(key == fallback))
                           object = Load(fallback, fallback);
                       return object;
                   });
    }

    // Number of keys cached, those of objects waiting for destruction included.
    size_t Count() const { return m_entries.size(); }
    // Calls `f(T&)` with the object of each key, in the order the keys were cached.
    template <class F> void ForEach(F&& f) const
    {
        for (const PEntry& entry : m_entries)
            f(*static_cast<T*>(entry.object));
    }

    // Calls `f(key, T&)` for each key and its object, in the order the keys were cached.
    template <class F> void ForEachEntry(F&& f) const
    {
        for (const PEntry& entry : m_entries)
            f(entry.key, *static_cast<T*>(entry.object));
    }

    // `key` names nothing from now on; its object stays cached under its other keys (for handing another
    // object out under the key: ForgetKey, then Get).
    void ForgetKey(const Key& key)
    {
        std::erase_if(m_entries, [&key](const PEntry& entry) { return entry.key == key; });
    }
    // `object`, whose parts changed in place, is cached under `key` instead of the keys it had.
    void Rekey(const CPCachedObject* object, const Key& key)
    {
        for (PEntry& entry : m_entries)
            if (entry.object == object)
                entry.key = key;
    }

    void Forget(const CPCachedObject* object) override
    {
        std::erase_if(m_entries, [object](const PEntry& entry) { return entry.object == object; });
    }

private:
    // A key keeps the entry of an object waiting for destruction until the object goes; Find passes over it.
    struct PEntry
    {
        Key key;
        CPCachedObject* object;
    };

    std::vector<PEntry> m_entries;
};
