#include "core/NamedCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A resource whose Load succeeds for names starting with "good" and for "fallback"; every load is counted.
class CPThing : public CPCachedObject
{
public:
    static inline std::vector<std::string> loads;

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPThing - " + name; }
    bool Load(const std::string& wanted)
    {
        loads.push_back(wanted);
        name = wanted;
        return wanted.rfind("good", 0) == 0 || wanted == "fallback";
    }

    std::string name;
};

class NamedCacheTest : public ::testing::Test
{
protected:
    void SetUp() override { CPThing::loads.clear(); }
    void TearDown() override { DestroyAllObjects(false); }
};

TEST_F(NamedCacheTest, NamesShareOneObjectAndFailuresShareTheFallback)
{
    CPNamedCache<CPThing> cache;
    const RefPtr<CPThing> good = cache.Load("good one", "fallback");
    EXPECT_EQ(cache.Load("good one", "fallback"), good);
    const RefPtr<CPThing> bad = cache.Load("bad one", "fallback");
    EXPECT_EQ(bad->name, "fallback");
    EXPECT_EQ(cache.Load("another bad one", "fallback"), bad);
    EXPECT_EQ(cache.Find("fallback"), bad.Get());
    EXPECT_EQ(CPThing::loads,
              (std::vector<std::string>{"good one", "bad one", "fallback", "another bad one"}))
        << "each name is loaded once, the fallback too";
}

// An object waiting for destruction is never handed out again; when it is destroyed, every key it was
// cached under goes with it.
TEST_F(NamedCacheTest, DestroyedObjectsLeaveTheCacheUnderEveryKey)
{
    CPNamedCache<CPThing> cache;
    const CPThing* first = cache.Load("bad", "fallback").Get(); // cached as "bad" and "fallback"
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_EQ(cache.Find("bad"), nullptr) << "pending";
    const RefPtr<CPThing> second = cache.Load("bad", "fallback");
    EXPECT_NE(second.Get(), first);
    CollectDeletedObjects();
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_EQ(cache.Find("bad"), second.Get());
    EXPECT_EQ(cache.Find("fallback"), second.Get());
}

// Keys of any type with ==; objects may outlive their cache.
TEST_F(NamedCacheTest, AnyKeyWithEqualityAndObjectsThatOutliveTheCache)
{
    RefPtr<CPThing> kept;
    {
        CPNamedCache<CPThing, std::vector<int>> cache;
        int made = 0;
        auto make = [&made]
        {
            ++made;
            return MakeRef<CPThing>();
        };
        kept = cache.Get({1, 2}, make);
        EXPECT_EQ(cache.Get({1, 2}, make), kept);
        EXPECT_NE(cache.Get({2, 1}, make), kept);
        EXPECT_EQ(made, 2);
        int visited = 0;
        cache.ForEach([&visited](CPThing&) { ++visited; });
        EXPECT_EQ(visited, 2);
    }
    CollectDeletedObjects();
    kept = nullptr;
    CollectDeletedObjects(); // the destroyed objects don't reach back into the cache that is gone
}
} // namespace
