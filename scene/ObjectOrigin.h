#pragma once
// Where a render object was built from: a builder that wants to find its objects again (to read their files
// again while the game runs) sets itself on the roots it makes, and hears when one goes or is copied. The
// builder holds no reference: an object leaves its list when destroyed.

class CPRenderObject;

class IPObjectOrigin
{
public:
    // `object` is being destroyed, or is becoming a copy of something else.
    virtual void Forget(const CPRenderObject* object) = 0;
    // `copy` has just become a copy of `source`, an object of this origin (CPRenderObject::CopyFrom).
    virtual void Copied(const CPRenderObject& source, CPRenderObject& copy) = 0;

protected:
    ~IPObjectOrigin() = default;
};
