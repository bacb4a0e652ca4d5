#pragma once
// A kernel task that calls one parameterless method of an object on every pass, so that an ordinary object
// (a level, a spline) can take part in the kernel loop without being a task itself.
//
// The target is not counted: whoever creates the updater keeps a reference to it, sets its priority, adds it
// to the kernel, and calls Stop before the target goes away.

#include "core/Task.h"

#include <cstdint>
#include <string>

template <class T> class CPObjUpdater : public CPTask
{
public:
    using PMethod = void (T::*)();

    // Priority stays the task default until the creator sets it.
    CPObjUpdater(int32_t kind, T* target, PMethod method) : m_kind(kind), m_target(target), m_method(method)
    {
    }

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPObjUpdater"; }
    // Calls the bound method (through the vtable when it is virtual).
    void Update() override
    {
        if (m_target && m_method)
            (m_target->*m_method)();
    }
    int32_t GetKind() const override { return m_kind; }

    T* GetTarget() const { return m_target; }

private:
    int32_t m_kind;
    T* m_target;
    PMethod m_method;
};
