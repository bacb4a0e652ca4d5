#pragma once
// Cameras: the view and projection a render group (and the groups after it) is drawn with. The perspective
// camera builds them from an eye, a target, an up vector and its perspective, and keeps the six planes of
// its view volume for visibility tests.

#include "core/Math.h"
#include "core/RefObject.h"

class CPBaseCamera : public CPRefObject
{
public:
    CPBaseCamera() = default;

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPBaseCamera"; }

    void SetView(const PMatrix& view) { m_view = view; }
    const PMatrix& View() const { return m_view; }
    const PMatrix& Projection() const { return m_projection; }

protected:
    PMatrix m_view;       // identity until set
    PMatrix m_projection; // identity until set
};

// How a box lies against a camera's view volume.
enum PBoxClass : int
{
    kBoxInside = 0,
    kBoxCrossing = 1,
    kBoxOutside = 2,
};

class CPPerspectiveCamera : public CPBaseCamera
{
public:
    CPPerspectiveCamera() = default;

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPPerspectiveCamera"; }

    // Rebuilds what is marked dirty: the view (LookAtLH), the projection (PerspectiveFovLH with the aspect of
    // the screen settings) and, when either changed, the planes. Nothing when neither is dirty.
    void Update();
    // 0 when the box lies inside all six planes, 2 when it lies wholly outside one, 1 otherwise.
    int ClassifyBox(const PVector3& min, const PVector3& max) const;
    const PPlane* GetPlanes() const { return m_planes; }

    // Set by the camera's user, together with the dirty flags, before Update.
    PVector3 eye;
    PVector3 target;
    PVector3 up;
    float fieldOfView = 0.0f;
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    bool projectionDirty = false;
    bool viewDirty = false;

    // Sets eye, target and up and marks the view dirty.
    void LookAt(const PVector3& newEye, const PVector3& newTarget, const PVector3& newUp);
    // Sets the perspective and marks the projection dirty.
    void SetPerspective(float fov, float zNear, float zFar);

private:
    void BuildPlanes();

    PPlane m_planes[6];
};
