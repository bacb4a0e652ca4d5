#pragma once
// Render blocks: objects are not drawn one by one. A render block owns one vertex buffer and one index buffer
// and keeps one piece per material: all objects of the block that share a material are written one after
// another into the buffers and drawn with a single indexed draw call. Geometry is written in world space.
//
// The renderer's dynamic block is filled anew every frame; static blocks (level scenery) are filled once
// and written only when created and after a device loss.

#include "core/RefObject.h"
#include "Render/DeviceListener.h"

#include <memory>
#include <unordered_map>
#include <vector>

class CPDeviceIndexBuffer;
class CPDeviceVertexBuffer;
class CPDrawable;
class CPIVBlock;
class CPMaterial;

inline constexpr int32_t kDefaultVertexCapacity = 65536;
inline constexpr int32_t kDefaultIndexCapacity = 262144;

// Bytes of every vertex and index buffer ever created (vertices x 48 + indices x 2); a statistic only.
int64_t GetVertexBufferBytes();

// A pair of device buffers of the 48-byte vertex and 16-bit indices, filled by the CPU.
class CPIVertexBuffer : public CPRefObject, public IPDeviceListener
{
public:
    CPIVertexBuffer();
    ~CPIVertexBuffer() override;

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPIVertexBuffer"; }

    // Creates both buffers (0 asks for the default capacities). False when they exist already or the device
    // can't make them (logged).
    bool Create(int32_t vertexCapacity, int32_t indexCapacity);
    // Locks `vertexCount` vertices and `indexCount` indices from the start (0: all) and rewinds the write
    // positions. The buffers' old contents are not kept: every piece drawn afterwards is written after the
    // lock. False when locked already or locking fails (logged).
    bool Lock(int32_t vertexCount, int32_t indexCount);
    void Unlock();
    // Writes every object of the piece at the write positions, each object's indices shifted by the number
    // of vertices written before it, and marks the piece valid. False (the piece stays invalid) when not
    // locked or when the piece doesn't fit in what is left.
    bool Write(CPIVBlock& piece);

    CPDeviceVertexBuffer* GetVertexBuffer() const { return m_vertexBuffer.get(); }
    CPDeviceIndexBuffer* GetIndexBuffer() const { return m_indexBuffer.get(); }
    int32_t GetVertexCapacity() const { return m_vertexCapacity; }
    int32_t GetIndexCapacity() const { return m_indexCapacity; }
    bool IsLocked() const { return m_locked; }
    // How many of the indices written since the lock were already in place from the previous lock.
    int32_t GetKeptIndexCount() const { return m_keptIndices; }

    void OnDeviceLost() override;
    void OnDeviceReset() override;

private:
    std::unique_ptr<CPDeviceVertexBuffer> m_vertexBuffer;
    std::unique_ptr<CPDeviceIndexBuffer> m_indexBuffer;
    int32_t m_vertexCapacity = 0;
    int32_t m_indexCapacity = 0;
    bool m_locked = false;
    uint8_t* m_vertexWrite = nullptr;
    uint8_t* m_indexWrite = nullptr;
    int32_t m_nextIndex = 0;
    int32_t m_nextVertex = 0;
    uint16_t m_largestIndex = 0; // of those written since the lock
    // The indices of one object as written: from which of its index sets (CPDrawable::GetIndexStamp),
    // where, shifted by how much, and in which winding.
    struct PIndexRun
    {
        uint64_t stamp = 0;
        int32_t firstIndex = 0;
        int32_t count = 0;
        int32_t baseVertex = 0;
        bool flip = false;
        uint16_t largest = 0;
        // Whether `other` puts the same indices at the same place (a stamp of 0 names none).
        bool SameIndicesAs(const PIndexRun& other) const
        {
            return stamp && stamp == other.stamp && firstIndex == other.firstIndex && count == other.count &&
                   baseVertex == other.baseVertex && flip == other.flip;
        }
    };
    // What this lock has written, and what the previous lock of the index buffer wrote when this one got the
    // same memory back (its bytes past the write position are still there): an object whose indices would
    // come out the same where they already lie writes only its vertices. A moving object keeps its indices
    // from frame to frame.
    std::vector<PIndexRun> m_written;
    std::vector<PIndexRun> m_kept;
    size_t m_nextKept = 0;
    uint64_t m_indexLockTag = 0;
    int32_t m_keptIndices = 0;
};

// A piece: the objects of one material in one block, drawn as one range of the block's buffers.
class CPIVBlock : public CPRefObject, public IPDeviceListener
{
public:
    explicit CPIVBlock(RefPtr<CPIVertexBuffer> buffer);

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPIVBlock"; }

    // Appends the object and adds its vertex and index counts.
    void AddObject(CPDrawable* object);
    // Forgets the objects and counts and marks the piece invalid.
    void Clear();
    // Asks for the fields drawing the piece reads (they lie in its first 64 bytes, which may span two lines).
    void PrefetchForDraw() const
    {
        __builtin_prefetch(this);
        __builtin_prefetch(reinterpret_cast<const char*>(this) + 63);
    }

    void OnDeviceLost() override { valid = false; }
    void OnDeviceReset() override {}

    int32_t firstVertex = 0;
    int32_t firstIndex = 0;
    int32_t indexCount = 0;
    int32_t vertexCount = 0;
    bool valid = false;   // written into the current buffers
    bool inFrame = false; // among its block's pieces of this frame
    RefPtr<CPIVertexBuffer> buffer;
    std::vector<RefPtr<CPDrawable>> objects;
};

class CPRenderBlock : public CPRefObject, public IPDeviceListener
{
public:
    CPRenderBlock();

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPRenderBlock"; }

    // Makes the block's buffer with these capacities (0: the defaults). False, leaving the block without a
    // buffer, when the buffer can't be made.
    bool Create(int32_t vertexCapacity, int32_t indexCapacity);
    // Adds one visible object to the piece of its material. Invisible objects are not added.
    void AddObject(CPDrawable* object);
    // Registers the block for the renderer's next refresh and queues every piece of this frame on its
    // material.
    void Submit();
    // Rewrites the buffers when the block is dirty: every piece of this frame not yet valid, in table order.
    void Refresh();
    // Empties this frame's pieces (counts to 0, invalid, objects released) and marks the block dirty.
    void Reset();

    struct PFramePiece
    {
        CPMaterial* material;
        RefPtr<CPIVBlock> piece;
    };

    bool IsDirty() const { return m_dirty; }
    CPIVertexBuffer* GetBuffer() const { return m_buffer.Get(); }
    // The pieces of this frame, one per material, in the order their materials first came.
    const std::vector<PFramePiece>& GetFramePieces() const { return m_framePieces; }
    // This frame's piece of `material`; null when it has none.
    CPIVBlock* FindFramePiece(const CPMaterial* material) const;

    void OnDeviceLost() override { m_dirty = true; }
    void OnDeviceReset() override {}

private:
    RefPtr<CPIVertexBuffer> m_buffer;
    // Keyed by material identity; a piece holds no reference to its material. The frame's pieces are a list
    // (each piece marks itself as in it) rather than a second table, so that filling and emptying it every
    // frame allocates nothing.
    std::vector<PFramePiece> m_framePieces;
    std::unordered_map<CPMaterial*, RefPtr<CPIVBlock>> m_allPieces;
    bool m_dirty = true;
};
