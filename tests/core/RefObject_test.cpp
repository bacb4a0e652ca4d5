/*
 * Tests the registry of reference-counted objects. A new object is registered at once, with a
 * count of zero. A RefPtr that drops the count to zero marks the object pending instead of
 * deleting it, and CollectDeletedObjects then destroys the pending objects. ReportLiveObjects logs
 * the objects still registered, and DestroyAllObjects sweeps everything. The fixture empties the
 * registry before and after each test and captures log output, so each test sees only its own
 * objects and messages.
 */
#include "core/Log.h"
#include "core/RefObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Records its destruction and may own another object, to show one level of a chain going per collection.
class CPProbe : public CPRefObject
{
public:
    // The log pointer may be null, as in the report test; the destructor then records nothing.
    explicit CPProbe(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    ~CPProbe() override
    {
        if (m_log)
            m_log->push_back(m_name);
    }
    uint32_t GetSize() const override { return sizeof(*this); }
    // The name is part of the class name so that the report test can find this object in the log
    // text.
    std::string GetClassName() const override { return "CPProbe - " + m_name; }

    // Because this is a RefPtr member, destroying a probe releases what it holds. That object then
    // only becomes pending, so it is left for the next collection.
    RefPtr<CPProbe> owned;

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

class RefObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sweeps objects left by earlier tests. It passes false, unlike the sweep test, which
        // passes true and then counts the log records.
        DestroyAllObjects(false);
        // The observer is removed in TearDown before the final sweep, so the lambda that captures
        // this is not called while the fixture is being torn down.
        LogSetObserver([this](int channel, const std::string& text) { records.push_back({channel, text}); });
    }
    void TearDown() override
    {
        LogSetObserver(nullptr);
        DestroyAllObjects(false);
    }

    std::vector<std::pair<int, std::string>> records;
    // Probe names, appended by each destructor in the order the objects are destroyed.
    std::vector<std::string> destroyed;
};

TEST_F(RefObjectTest, ReleasedObjectStaysUsableUntilCollection)
{
    auto* probe = new CPProbe(&destroyed, "a");
    EXPECT_EQ(probe->GetRefCount(), 0);
    EXPECT_TRUE(IsLiveObject(probe));
    {
        RefPtr<CPProbe> holder(probe);
        EXPECT_EQ(probe->GetRefCount(), 1);
    }
    // The holder is gone and the count is zero, but the object is only marked pending. It stays
    // registered and usable until the next collection.
    EXPECT_TRUE(probe->IsPending());
    EXPECT_TRUE(IsLiveObject(probe));
    EXPECT_TRUE(destroyed.empty());
    // Collection deletes pending objects and unregisters them, so the probe is no longer live
    // afterwards.
    CollectDeletedObjects();
    EXPECT_EQ(destroyed, std::vector<std::string>{"a"});
    EXPECT_FALSE(IsLiveObject(probe));
}

TEST_F(RefObjectTest, SelfAssignmentKeepsCount)
{
    RefPtr<CPProbe> holder(new CPProbe(&destroyed, "a"));
    CPProbe* raw = holder.Get();
    // Assigning the same pointer, and then the holder to itself through a reference, must leave
    // the count at 1. If the old value were released before the new one was added, the count would
    // pass through zero and the object would go pending.
    holder = raw;
    RefPtr<CPProbe>& alias = holder;
    holder = alias;
    EXPECT_EQ(raw->GetRefCount(), 1);
    EXPECT_FALSE(raw->IsPending());
}

TEST_F(RefObjectTest, OwnedChainGoesOneLevelPerCollection)
{
    {
        RefPtr<CPProbe> a(new CPProbe(&destroyed, "a"));
        a->owned = new CPProbe(&destroyed, "b");
    }
    // The first collection destroys a, whose destructor releases b, which makes b pending. So a
    // chain of n owned objects needs n collections.
    CollectDeletedObjects();
    EXPECT_EQ(destroyed, std::vector<std::string>{"a"});
    CollectDeletedObjects();
    EXPECT_EQ(destroyed, (std::vector<std::string>{"a", "b"}));
}

TEST_F(RefObjectTest, ReportListsRegisteredObjectsOnly)
{
    ReportLiveObjects();
    EXPECT_TRUE(records.empty());

    // Left for the TearDown sweep to destroy.
    new CPProbe(nullptr, "kept"); // never handed to a RefPtr: stays registered
    RefPtr<CPProbe> gone(new CPProbe(nullptr, "gone"));
    gone = nullptr; // pending, no longer in the live list
    ReportLiveObjects();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first, kLogError);
    EXPECT_NE(records[0].second.find("CPProbe - kept"), std::string::npos);
}

TEST_F(RefObjectTest, FinalSweepToleratesReleasesOfSweptObjects)
{
    // The first object created holds a reference to the second and the second to the first: the sweep destroys
    // them in creation order, and the second's destructor releases the already destroyed first.
    auto* a = new CPProbe(&destroyed, "a");
    auto* b = new CPProbe(&destroyed, "b");
    a->owned = b;
    b->owned = a;
    auto* pending = new CPProbe(&destroyed, "pending");
    // The temporary RefPtr takes one reference, Detach hands back the raw pointer, and Release
    // drops the count to zero, so the object is pending before the sweep.
    RefPtr<CPProbe>(pending).Detach()->Release();

    DestroyAllObjects(true);
    // Pending objects go first, then the registered ones in creation order. When b's destructor
    // releases the already destroyed a, nothing may fail.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"pending", "a", "b"}));
    EXPECT_EQ(records.size(), 3u);
    // After the sweep the registry is empty and the shutting-down flag is clear again, so later
    // tests start normally.
    EXPECT_EQ(CountLiveObjects(), 0u);
    EXPECT_FALSE(IsShuttingDown());
}

TEST_F(RefObjectTest, ObjectDestroyedDirectlyLeavesNoDanglingEntry)
{
    {
        // A stack object registers too. Its own destructor has to unregister it, or the later
        // report and sweep would meet a stale pointer.
        CPProbe onStack(&destroyed, "stack");
        EXPECT_TRUE(IsLiveObject(&onStack));
    }
    ReportLiveObjects();
    EXPECT_TRUE(records.empty());
    DestroyAllObjects(true);
    // Only the stack object's destructor is recorded, so the sweep found nothing left to destroy.
    EXPECT_EQ(destroyed, std::vector<std::string>{"stack"});
}
} // namespace
