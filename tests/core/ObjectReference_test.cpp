// The text form of object references.
#include "core/ObjectReference.h"

#include "core/RefObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{
// A minimal reference-counted object, here only to give ParseObjectReference a live object to
// find.
class CPProbeObject : public CPRefObject
{
public:
    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPProbeObject"; }
};

TEST(ObjectReferenceTest, ReadsBackOnlyWhileTheObjectLives)
{
    RefPtr<CPProbeObject> object = MakeRef<CPProbeObject>();
    const std::string text = FormatObjectReference(object.Get());
    // The text is the decimal value of the CPRefObject base pointer, and null formats as "0".
    EXPECT_EQ(text, std::to_string(reinterpret_cast<intptr_t>(static_cast<CPRefObject*>(object.Get()))));
    EXPECT_EQ(FormatObjectReference(nullptr), "0");

    // Leading whitespace and a single '+' are allowed, and parsing stops at a non-digit such as
    // ','. An extra digit names a different address, a '-' sign or overflow is rejected, and an
    // address with no live object returns null.
    const struct
    {
        std::string text;
        bool found;
    } cases[] = {
        {text, true},
        {" \t" + text, true},
        {"+" + text, true},
        {text + ",next", true},
        {text + "9", false},
        {"-" + text, false},
        {"+-" + text, false},
        {"", false},
        {"0", false},
        {"abc", false},
        {"- " + text, false},
        {"99999999999999999999999999", false},
        {"-9223372036854775808", false},
        {"12345", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseObjectReference(c.text), c.found ? object.Get() : nullptr);
    }

    object = nullptr;
    CollectDeletedObjects();
    // Once the object is released and collected, the same text no longer resolves, so lookups only
    // return live objects.
    EXPECT_EQ(ParseObjectReference(text), nullptr);
}
} // namespace
