/*
 * Keeps the CPU-filled vertex and index buffer pairs and the per-material pieces of render blocks.
 * A CPRenderBlock sorts added objects into one CPIVBlock per material, queues them on their
 * materials on Submit, and on Refresh locks its CPIVertexBuffer, writes every piece not yet valid
 * one after another, and unlocks. Between locks the buffer remembers which index runs it wrote, so
 * an object whose indices would land unchanged in the same place rewrites only its vertices. A
 * device loss drops the buffers and dirties the blocks; a reset makes the buffers again at the old
 * capacities.
 */
#include "Render/RenderBlock.h"

#include "Render/Device/Device.h"
#include "Render/Device/DeviceError.h"
#include "Render/Drawable.h"
#include "Render/Material.h"
#include "Render/RenderHost.h"
#include "Render/Vertex.h"
#include "Render/VertexTransform.h"

#include <algorithm>

namespace
{
// Raised by every Create call (before the device is asked) and lowered by OnDeviceReset just
// before it creates again, so a reset at the same capacities leaves the total unchanged.
int64_t g_vertexBufferBytes = 0;
}

int64_t GetVertexBufferBytes()
{
    return g_vertexBufferBytes;
}

CPIVertexBuffer::CPIVertexBuffer() = default;

CPIVertexBuffer::~CPIVertexBuffer()
{
    // Does nothing unless a lock is open; otherwise hands the written ranges to the device before
    // the buffers go with the members.
    Unlock();
}

bool CPIVertexBuffer::Create(int32_t vertexCapacity, int32_t indexCapacity)
{
    // OnDeviceLost resets both buffers, which is what lets OnDeviceReset call Create again.
    if (m_vertexBuffer || m_indexBuffer)
        return false;
    // Zero or negative asks for the default: Create(0, 0) gives 65536 vertices and 262144 indices.
    m_vertexCapacity = vertexCapacity > 0 ? vertexCapacity : kDefaultVertexCapacity;
    m_indexCapacity = indexCapacity > 0 ? indexCapacity : kDefaultIndexCapacity;
    // With the 48-byte vertex the defaults add 3,145,728 + 524,288 bytes.
    g_vertexBufferBytes +=
        int64_t(m_vertexCapacity) * int64_t(sizeof(PVertex)) + int64_t(m_indexCapacity) * 2;
    m_vertexWrite = m_indexWrite = nullptr;
    // Without a host or a device both buffers stay null and the failure is logged as an invalid
    // call rather than as out of memory.
    CPDevice* device = GetRenderDevice();
    if (device)
    {
        m_vertexBuffer =
            device->CreateVertexBuffer(static_cast<uint32_t>(m_vertexCapacity) * sizeof(PVertex));
        m_indexBuffer = device->CreateIndexBuffer(static_cast<uint32_t>(m_indexCapacity) * 2u);
    }
    if (!m_vertexBuffer || !m_indexBuffer)
    {
        LogDeviceError(__FILE__, __LINE__, device ? P_OUT_OF_VIDEO_MEMORY : P_INVALID_CALL);
        // Both go when either fails, so the pair is either whole or empty, which Lock's check
        // relies on.
        m_vertexBuffer.reset();
        m_indexBuffer.reset();
        return false;
    }
    return true;
}

bool CPIVertexBuffer::Lock(int32_t vertexCount, int32_t indexCount)
{
    if (m_locked || !m_vertexBuffer || !m_indexBuffer)
        return false;
    m_nextIndex = 0;
    m_nextVertex = 0;
    m_largestIndex = 0;
    // A negative count clamps to 0, which locks the whole buffer.
    const auto vertexBytes = static_cast<uint32_t>(std::max(vertexCount, 0)) * sizeof(PVertex);
    const auto indexBytes = static_cast<uint32_t>(std::max(indexCount, 0)) * 2u;
    // Every piece drawn after this lock is written in it (a refresh writes them all), so the buffers'
    // old contents may go.
    m_vertexWrite = static_cast<uint8_t*>(m_vertexBuffer->Lock(0, vertexBytes, true));
    if (!m_vertexWrite)
    {
        LogDeviceError(__FILE__, __LINE__, P_INVALID_CALL);
        return false;
    }
    m_indexWrite = static_cast<uint8_t*>(m_indexBuffer->Lock(0, indexBytes, true));
    if (!m_indexWrite)
    {
        LogDeviceError(__FILE__, __LINE__, P_INVALID_CALL);
        // The vertex buffer is unlocked again so the pair is never left half locked; m_locked
        // stays false.
        m_vertexBuffer->Unlock();
        m_vertexWrite = nullptr;
        return false;
    }
    // Runs of the previous lock are still in place only if it was ours and this lock got its memory back.
    m_kept.clear();
    // A tag of 0 means no earlier lock, so nothing is kept; the swap moves the previous lock's
    // runs into m_kept without copying them.
    if (m_indexLockTag && m_indexBuffer->GetKeptTag() == m_indexLockTag)
        m_kept.swap(m_written);
    m_written.clear();
    m_nextKept = 0;
    m_keptIndices = 0;
    // Remembered so that the next Lock can tell whether its memory is this lock's.
    m_indexLockTag = m_indexBuffer->GetLockTag();
    m_locked = true;
    return true;
}

void CPIVertexBuffer::Unlock()
{
    if (!m_locked)
        return;
    // Only what was written goes to the GPU: the dynamic block rewrites its buffers every frame and seldom
    // fills them. The draws then need not read the indices to check them.
    m_vertexBuffer->Unlock(static_cast<uint32_t>(m_nextVertex) * sizeof(PVertex));
    // m_largestIndex covers every run since the lock, kept runs included through their recorded
    // largest.
    m_indexBuffer->Unlock(static_cast<uint32_t>(m_nextIndex) * 2u, m_largestIndex);
    m_locked = false;
    m_vertexWrite = m_indexWrite = nullptr;
}

bool CPIVertexBuffer::Write(CPIVBlock& piece)
{
    if (!m_locked)
        return false;
    // The counts are taken again here: a static block is written anew after each device reset, and an
    // object's geometry may have changed since it was added. The writes below must fit what is checked.
    int64_t vertexCount = 0, indexCount = 0;
    // Summed in 64 bits so that the totals can't wrap before the capacity check.
    for (const RefPtr<CPDrawable>& object : piece.objects)
    {
        vertexCount += object->GetVertexCount();
        indexCount += object->GetIndexCount();
    }
    // With 262144 indices, 262000 used and a piece of 200 indices, 262200 is too many: nothing is
    // written, the positions stay and the piece stays invalid.
    if (m_nextIndex + indexCount > m_indexCapacity || m_nextVertex + vertexCount > m_vertexCapacity)
        return false;
    piece.vertexCount = int32_t(vertexCount);
    piece.indexCount = int32_t(indexCount);
    piece.firstIndex = m_nextIndex;
    piece.firstVertex = m_nextVertex;
    for (size_t k = 0; k < piece.objects.size(); ++k)
    {
        const RefPtr<CPDrawable>& object = piece.objects[k];
        if (k + 1 < piece.objects.size())
            piece.objects[k + 1]->PrefetchFillSource();
        const int32_t vertices = object->GetVertexCount();
        const int32_t indices = object->GetIndexCount();
        PIndexRun run{object->GetIndexStamp(), m_nextIndex, indices, m_nextVertex, object->FlipsWinding(), 0};
        // Runs are pushed in write order, so m_kept rises in firstIndex and the cursor only moves
        // forward; a kept run starting before the write position can no longer match.
        while (m_nextKept < m_kept.size() && m_kept[m_nextKept].firstIndex < m_nextIndex)
            ++m_nextKept;
        const PIndexRun* kept = m_nextKept < m_kept.size() ? &m_kept[m_nextKept] : nullptr;
        // An object added again at the same place with the same index set, base vertex and winding
        // writes vertices only: the index pointer passed is null.
        if (kept && run.SameIndicesAs(*kept))
        {
            object->FillBuffers(reinterpret_cast<PVertex*>(m_vertexWrite), nullptr, m_nextVertex);
            // The indices are not read back; the kept run's largest stands for them.
            run.largest = kept->largest;
            m_keptIndices += indices;
        }
        else
        {
            object->FillBuffers(reinterpret_cast<PVertex*>(m_vertexWrite),
                                reinterpret_cast<uint16_t*>(m_indexWrite), m_nextVertex);
            // Read back while they are still in the cache: whatever the object wrote (its indices come
            // from files and scripts, and may reach past its vertices) is what the draws will use.
            run.largest = LargestIndex(reinterpret_cast<const uint16_t*>(m_indexWrite), size_t(indices));
        }
        m_largestIndex = std::max(m_largestIndex, run.largest);
        // A stamp of 0 never matches, so such runs are not worth keeping.
        if (run.stamp)
            m_written.push_back(run);
        // The positions advance by the counts read in this loop, which sum to what the fit check
        // used.
        m_vertexWrite += size_t(vertices) * sizeof(PVertex);
        m_indexWrite += size_t(indices) * 2u;
        m_nextIndex += indices;
        m_nextVertex += vertices;
    }
    piece.valid = true;
    return true;
}

void CPIVertexBuffer::OnDeviceLost()
{
    // The lock is closed before the buffers are released.
    Unlock();
    m_vertexBuffer.reset();
    m_indexBuffer.reset();
}

void CPIVertexBuffer::OnDeviceReset()
{
    const int32_t vertices = m_vertexCapacity;
    const int32_t indices = m_indexCapacity;
    g_vertexBufferBytes -= int64_t(vertices) * int64_t(sizeof(PVertex)) + int64_t(indices) * 2;
    Create(vertices, indices);
}

CPIVBlock::CPIVBlock(RefPtr<CPIVertexBuffer> owner) : buffer(std::move(owner)) {}

void CPIVBlock::AddObject(CPDrawable* object)
{
    // The counts added here are only a first estimate: Write counts again.
    objects.push_back(RefPtr<CPDrawable>(object));
    indexCount += object->GetIndexCount();
    vertexCount += object->GetVertexCount();
}

void CPIVBlock::Clear()
{
    indexCount = 0;
    vertexCount = 0;
    valid = false;
    // Clearing inFrame lets the next AddObject put the piece back on the frame list.
    inFrame = false;
    objects.clear();
}

CPRenderBlock::CPRenderBlock()
{
    m_framePieces.reserve(100);
    m_allPieces.reserve(100);
}

bool CPRenderBlock::Create(int32_t vertexCapacity, int32_t indexCapacity)
{
    RefPtr<CPIVertexBuffer> buffer = MakeRef<CPIVertexBuffer>();
    if (!buffer->Create(vertexCapacity, indexCapacity))
    {
        m_buffer = nullptr;
        return false;
    }
    m_buffer = buffer;
    return true;
}

void CPRenderBlock::AddObject(CPDrawable* object)
{
    if (!object || !object->IsVisible())
        return;
    CPMaterial* material = object->GetMaterial().Get();
    // A piece per material lives on across frames in m_allPieces and is reused; a null material is
    // a key like any other.
    RefPtr<CPIVBlock>& piece = m_allPieces[material];
    if (!piece)
        piece = MakeRef<CPIVBlock>(m_buffer);
    // The first object of a material this frame appends its piece, so the list keeps the order
    // materials first came.
    if (!piece->inFrame)
    {
        piece->inFrame = true;
        m_framePieces.push_back({material, piece});
    }
    piece->AddObject(object);
}

CPIVBlock* CPRenderBlock::FindFramePiece(const CPMaterial* material) const
{
    for (const PFramePiece& entry : m_framePieces)
        if (entry.material == material)
            return entry.piece.Get();
    return nullptr;
}

void CPRenderBlock::Submit()
{
    // Without a host nothing schedules the refresh, but the pieces are still queued.
    if (IPRenderHost* host = GetRenderHost())
        host->AddToUpdateList(this);
    for (const auto& [material, piece] : m_framePieces)
        if (material && !piece->objects.empty())
            material->Queue(piece.Get());
}

void CPRenderBlock::Refresh()
{
    // Only Reset and a device loss set m_dirty.
    if (!m_dirty)
        return;
    // A failed lock writes nothing.
    if (m_buffer && m_buffer->Lock(0, 0))
    {
        for (const auto& [material, piece] : m_framePieces)
            if (!piece->valid)
                m_buffer->Write(*piece);
        m_buffer->Unlock();
    }
    m_dirty = false;
}

void CPRenderBlock::Reset()
{
    // The pieces stay in m_allPieces for the next frame; only their objects are released.
    for (const auto& [material, piece] : m_framePieces)
        piece->Clear();
    m_framePieces.clear();
    m_dirty = true;
}
