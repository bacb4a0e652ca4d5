#include "core/RefObject.h"

#include "core/Log.h"
#include "core/TextCodec.h" // Required for: _cp1251

#include <unordered_set>

namespace
{
// Function-local statics: objects may be constructed during static initialisation of other files.
std::list<CPRefObject*>& LiveList()
{
    static std::list<CPRefObject*> list;
    return list;
}

std::list<CPRefObject*>& DeletionQueue()
{
    static std::list<CPRefObject*> list;
    return list;
}

std::unordered_set<const void*>& ObjectSet()
{
    static std::unordered_set<const void*> set;
    return set;
}

bool g_shuttingDown = false;

void ReportObject(const CPRefObject* object)
{
    LogMessage(kLogError, "неудаленный объект: класс - %s, размер - %d bytes"_cp1251, object->GetClassName().c_str(),
               static_cast<int>(object->GetSize()));
}
} // namespace

CPRefObject::CPRefObject()
{
    auto& live = LiveList();
    m_registryPos = live.insert(live.end(), this);
    m_listed = Listed::Live;
    ObjectSet().insert(this);
}

CPRefObject::~CPRefObject()
{
    // The collector and the sweep take an object out of its list before destroying it. An object destroyed
    // any other way (one that lived on the stack, say) unlinks itself so no list keeps a dangling pointer.
    if (m_listed == Listed::Live)
        LiveList().erase(m_registryPos);
    else if (m_listed == Listed::Deletion)
        DeletionQueue().erase(m_registryPos);
    m_listed = Listed::None;
    ObjectSet().erase(this);
}

void CPRefObject::AddRef() { ++m_refCount; }

void CPRefObject::Release()
{
    --m_refCount;
    if (m_pending || m_refCount > 0 || g_shuttingDown)
        return;
    m_pending = true;
    if (m_listed == Listed::Live)
    {
        auto& queue = DeletionQueue();
        queue.splice(queue.end(), LiveList(), m_registryPos);
        m_listed = Listed::Deletion;
    }
}

void CollectDeletedObjects()
{
    std::list<CPRefObject*> batch;
    batch.splice(batch.end(), DeletionQueue());
    while (!batch.empty())
    {
        CPRefObject* object = batch.front();
        batch.pop_front();
        object->m_listed = CPRefObject::Listed::None;
        delete object;
    }
}

bool HasDeletedObjects() { return !DeletionQueue().empty(); }

void ReportLiveObjects()
{
    for (const CPRefObject* object : LiveList())
        ReportObject(object);
}

void DestroyAllObjects(bool report)
{
    g_shuttingDown = true;
    for (auto* list : {&DeletionQueue(), &LiveList()})
    {
        while (!list->empty())
        {
            CPRefObject* object = list->front();
            list->pop_front();
            object->m_listed = CPRefObject::Listed::None;
            if (report)
                ReportObject(object);
            delete object;
        }
    }
    g_shuttingDown = false;
}

bool IsLiveObject(const void* address) { return address && ObjectSet().count(address) != 0; }

CPRefObject* UsableObjectAt(const void* address)
{
    if (!IsLiveObject(address))
        return nullptr;
    auto* object = static_cast<CPRefObject*>(const_cast<void*>(address));
    return object->IsPending() ? nullptr : object;
}

size_t CountLiveObjects() { return ObjectSet().size(); }

bool IsShuttingDown() { return g_shuttingDown; }

void refobject_detail::SafeRelease(CPRefObject* object)
{
    // During the final sweep a destructor may drop a reference to an object the sweep destroyed already.
    if (g_shuttingDown && !IsLiveObject(object))
        return;
    object->Release();
}
