// The GL device's resources: vertex and index buffers, textures, and the registry that lets them outlive
// the device or be destroyed while bound.

#include "Render/Device/DeviceImpl.h"

#include "core/Stamp.h"
#include "platform/GLContext.h" // Required for: HasGLContext()

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
// Limit of one buffer: far above what the renderer asks for, far below what would exhaust memory.
constexpr uint32_t kMaxBufferLength = 256u << 20;

// Counts the base level plus each halving of the longer side down to 1. For 256x64 that gives 9
// levels; for 5x3, the side goes 5, 2, 1, giving 3 levels.
int32_t MipLevelCount(int32_t width, int32_t height)
{
    int32_t levels = 1;
    for (int32_t size = std::max(width, height); size > 1; size >>= 1)
        ++levels;
    return levels;
}

// n & (n - 1) clears the lowest set bit, so the result is zero only when a single bit is set; n >
// 0 rules out 0 and negative values.
bool IsPowerOfTwo(int32_t n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// Whether `mips` are the levels 1 ... levels - 1 of `image`: each side halved from the level above (a side
// of 1 stays), each with its pixels.
bool MipLevelsFit(const PImage& image, const std::vector<PImage>& mips, int32_t levels)
{
    // `levels` counts the base image, which `mips` does not hold.
    if (mips.size() != size_t(levels - 1))
        return false;
    int32_t width = image.width, height = image.height;
    for (const PImage& level : mips)
    {
        // Halving rounds down and stops at 1. For an 8x2 image the levels are 4x1, 2x1 and 1x1.
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        // Four bytes per pixel, as RGBA8 uploads expect.
        if (level.width != width || level.height != height ||
            level.pixels.size() != size_t(width) * size_t(height) * 4)
            return false;
    }
    return true;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Resource registry.

CPDeviceResource::CPDeviceResource(CPDevice* device) : m_device(device)
{
    // A resource made without a device is never registered, and its destructor matches this by not
    // unregistering.
    if (m_device)
        m_device->Register(this);
}

CPDeviceResource::~CPDeviceResource()
{
    if (m_device)
        m_device->Unregister(this);
}

void CPDevice::Register(CPDeviceResource* resource)
{
    // The set ignores a second insert of the same resource, and erase of an absent one does
    // nothing.
    m_impl->resources.insert(resource);
}

void CPDevice::Unregister(CPDeviceResource* resource)
{
    m_impl->resources.erase(resource);
}

void CPDevice::ForgetBuffer(CPDeviceBuffer* buffer)
{
    Impl& d = *m_impl;
    // The stream and index bindings are dropped so that no later draw reads a destroyed buffer;
    // the offset goes back to 0 with the stream.
    if (d.stream == buffer)
    {
        d.stream = nullptr;
        d.streamOffset = 0;
    }
    if (d.indices == buffer)
        d.indices = nullptr;
}

void CPDevice::ForgetTexture(CPDeviceTexture* texture)
{
    Impl& d = *m_impl;
    // A texture can be bound on several stages. Each such stage is cleared and the pipeline is
    // marked dirty, so the next draw rebuilds it without the texture.
    for (auto& bound : d.textures)
        if (bound == texture)
        {
            bound = nullptr;
            d.dirtyPipeline = true;
        }
    // Every registered resource hears of it, so an effect, for example, drops the texture from its
    // parameters and its saved states.
    for (CPDeviceResource* resource : d.resources)
        resource->OnTextureDestroyed(texture);
}

void CPDevice::DeleteGLBuffer(uint32_t name)
{
    Impl& d = *m_impl;
    // With name 0, no created device or no current GL context, no GL call is made and the state
    // cache is left as it is.
    if (!name || !d.created || !HasGLContext())
        return;
    // Deleting with the vertex array bound detaches the buffer from it, so no stale pointer is left there.
    d.BindVertexArray(d.vertexArray);
    glDeleteBuffers(1, &name);
    // GL may hand out this name again. Resetting the cache makes the next buffer bound under it
    // really get bound, and an offset of ~0 matches no real offset, so the attribute pointers are
    // set again.
    if (d.gl.attribBuffer == name)
    {
        d.gl.attribBuffer = 0;
        d.gl.attribOffset = ~size_t(0);
    }
    if (d.gl.elementBuffer == name)
        d.gl.elementBuffer = 0;
}

void CPDevice::DeleteGLTexture(uint32_t name)
{
    Impl& d = *m_impl;
    if (!name || !d.created || !HasGLContext())
        return;
    glDeleteTextures(1, &name);
    // For the same reason, every unit caching this texture name is reset to 0.
    for (auto& bound : d.gl.textures)
        if (bound == name)
            bound = 0;
}

void CPDevice::UploadBuffer(CPDeviceBuffer* buffer, uint32_t offset, uint32_t size)
{
    Impl& d = *m_impl;
    const CPGLTimer timer(d);
    if (!d.created || size == 0)
        return;
    // A mapped region already holds the bytes, so there is nothing to copy.
    if (buffer->IsMapped())
    {
        // GL reads the mapping itself. The writer may have used streaming stores, which other threads (the
        // driver's) see in order only after a fence.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        d.counters.uploadedBytes += size;
        return;
    }
    // After the device is destroyed there is no GL buffer, and the bytes live only in m_data.
    if (!buffer->m_glName)
        return;
    // The copy-write target leaves the vertex array's index binding alone.
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer->m_glName);
    // Only the locked and written range is sent, read from the CPU copy at the same offset.
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(offset), GLsizeiptr(size), buffer->m_data.data() + offset);
    d.counters.uploadedBytes += size;
}

// ---------------------------------------------------------------------------------------------------------
// Buffers.

CPDeviceBuffer::CPDeviceBuffer(CPDevice* device, uint32_t length, uint32_t glName)
    : CPDeviceResource(device), m_length(length), m_glName(glName)
{
}

CPDeviceBuffer::~CPDeviceBuffer()
{
    // Bindings are forgotten first, then the mapped regions are released, then the plain GL buffer
    // is deleted.
    if (m_device)
    {
        m_device->ForgetBuffer(this);
        m_device->ReleaseRegions(this);
        m_device->DeleteGLBuffer(m_glName);
    }
}

void CPDeviceBuffer::OnDeviceDestroyed()
{
    m_lockedMemory = nullptr;
    // What was drawn stays readable and writable in a CPU copy.
    if (IsMapped())
    {
        // The current region's bytes are copied before ReleaseRegions unmaps it; with the regions
        // cleared, the buffer then works from m_data.
        m_data.assign(m_regions[m_current].memory, m_regions[m_current].memory + m_length);
        m_device->ReleaseRegions(this);
    }
    m_device->DeleteGLBuffer(m_glName);
    m_glName = 0;
    m_locked = false;
}

void* CPDeviceBuffer::Lock(uint32_t offset, uint32_t size, bool discard)
{
    const uint32_t length = GetLength();
    // A second Lock before Unlock fails, as does an offset at or past the end.
    if (m_locked || offset >= length)
        return nullptr;
    // Size 0 means up to the end: with length 100 and offset 40, size becomes 60.
    if (size == 0)
        size = length - offset;
    if (size > length - offset)
        return nullptr;
    // The region must be chosen before the writable pointer is taken, because PrepareRegion may
    // switch m_current.
    if (IsMapped() && m_device)
        m_device->PrepareRegion(this, discard);
    uint8_t* memory = GetWritableBytes();
    // m_keptTag carries the previous lock's stamp only when this lock writes the same memory, else
    // 0; every lock gets a fresh stamp.
    m_keptTag = memory == m_lockedMemory ? m_lockTag : 0;
    m_lockTag = NewStamp();
    m_lockedMemory = memory;
    m_locked = true;
    // The contents are about to change, so any recorded index range stops holding until an index
    // Unlock records a new one.
    m_knownBegin = m_knownEnd = 0;
    m_lockOffset = offset;
    m_lockSize = size;
    return memory + offset;
}

PStatus CPDeviceBuffer::Unlock()
{
    return Unlock(m_lockSize);
}

PStatus CPDeviceBuffer::Unlock(uint32_t writtenBytes)
{
    if (!m_locked)
        return P_INVALID_CALL;
    m_locked = false;
    // The upload is capped at the locked size, so a larger count cannot reach past the lock.
    if (m_device)
        m_device->UploadBuffer(this, m_lockOffset, std::min(writtenBytes, m_lockSize));
    return P_OK;
}

CPDeviceVertexBuffer::~CPDeviceVertexBuffer() = default;
CPDeviceIndexBuffer::~CPDeviceIndexBuffer() = default;

PStatus CPDeviceIndexBuffer::Unlock(uint32_t writtenBytes, uint16_t largestIndex)
{
    // The range and largest index are recorded only if the base Unlock succeeds. Locking at 100
    // with size 60 and writing 40 gives the known bytes [100, 140).
    const uint32_t begin = m_lockOffset;
    const uint32_t end = begin + std::min(writtenBytes, m_lockSize);
    const PStatus status = CPDeviceBuffer::Unlock(writtenBytes);
    if (status == P_OK)
    {
        m_knownBegin = begin;
        m_knownEnd = end;
        m_knownLargest = largestIndex;
    }
    return status;
}

bool CPDeviceIndexBuffer::GetKnownLargest(uint64_t first, uint64_t count, uint16_t& largest) const
{
    // first and count are 16-bit indices, 2 bytes each, and must lie inside the known byte range.
    // With [100, 140), first 50 and count 20 pass, while first 49 fails.
    if (m_locked || first * 2 < m_knownBegin || (first + count) * 2 > m_knownEnd)
        return false;
    largest = m_knownLargest;
    return true;
}

namespace
{
GLuint MakeGLBuffer(uint32_t length)
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(length), nullptr, GL_DYNAMIC_DRAW);
    // The storage is allocated without contents; on out-of-memory the name is deleted and 0 tells
    // the caller to fail.
    if (glGetError() == GL_OUT_OF_MEMORY)
    {
        glDeleteBuffers(1, &name);
        return 0;
    }
    return name;
}

// Whether the GPU is done with the region (forgetting its fence when it is).
bool IsIdle(void*& fence)
{
    // A zero timeout only polls. Any answer other than a timeout counts as idle, and the fence is
    // deleted.
    if (!fence)
        return true;
    const GLenum state = glClientWaitSync(static_cast<GLsync>(fence), 0, 0);
    if (state == GL_TIMEOUT_EXPIRED)
        return false;
    glDeleteSync(static_cast<GLsync>(fence));
    fence = nullptr;
    return true;
}

void WaitUntilIdle(void*& fence)
{
    if (!fence)
        return;
    // The wait runs in one-second steps until the fence answers anything but a timeout; the flush
    // flag makes sure the fenced commands get submitted.
    while (glClientWaitSync(static_cast<GLsync>(fence), GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000) ==
           GL_TIMEOUT_EXPIRED)
    {
    }
    glDeleteSync(static_cast<GLsync>(fence));
    fence = nullptr;
}
} // namespace

bool CPDevice::AddRegion(CPDeviceBuffer* buffer)
{
    // A persistent coherent mapping keeps one pointer valid across draws and lets the GPU see
    // writes without an explicit flush.
    const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    CPDeviceBuffer::PRegion region;
    glGenBuffers(1, &region.glName);
    glBindBuffer(GL_COPY_WRITE_BUFFER, region.glName);
    glBufferStorage(GL_COPY_WRITE_BUFFER, GLsizeiptr(buffer->m_length), nullptr, flags);
    // The region is mapped only if its storage was made. On either failure the name is deleted;
    // name 0 is skipped there.
    if (glGetError() == GL_NO_ERROR)
        region.memory = static_cast<uint8_t*>(
            glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(buffer->m_length), flags));
    if (!region.memory)
    {
        DeleteGLBuffer(region.glName);
        return false;
    }
    // Zeroed as a new CPU copy is; this also brings in every page now rather than in a frame's writes.
    std::memset(region.memory, 0, buffer->m_length);
    buffer->m_regions.push_back(region);
    return true;
}

bool CPDevice::MakeBufferStorage(CPDeviceBuffer* buffer)
{
    if (m_impl->mappedBuffers)
    {
        // With room for every region reserved, AddRegion's push_back never reallocates, so
        // references into m_regions stay valid.
        buffer->m_regions.reserve(CPDeviceBuffer::kMaxRegions);
        if (AddRegion(buffer))
            return true;
    }
    // If there are no mapped buffers, or the first region fails, the buffer falls back to a plain
    // GL buffer plus a CPU copy.
    buffer->m_glName = MakeGLBuffer(buffer->m_length);
    if (!buffer->m_glName)
        return false;
    buffer->m_data.resize(buffer->m_length);
    return true;
}

void CPDevice::PrepareRegion(CPDeviceBuffer* buffer, bool discard)
{
    const CPGLTimer timer(*m_impl);
    std::vector<CPDeviceBuffer::PRegion>& regions = buffer->m_regions;
    // Drawn from since the last lock: the fence goes in after those draws.
    CPDeviceBuffer::PRegion& current = regions[buffer->m_current];
    // The fence for a region drawn since its last lock is placed now, after those draws, replacing
    // any older fence.
    if (current.drawn)
    {
        if (current.fence)
            glDeleteSync(static_cast<GLsync>(current.fence));
        current.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        current.drawn = false;
    }
    // Without discard the contents must be kept, so the current region stays and only the wait
    // below applies.
    if (discard)
    {
        // Any region the GPU is done with, the current one first; else a new one; else the next in turn,
        // the one used longest ago, once the GPU is done with it.
        for (size_t k = 0; k < regions.size(); ++k)
        {
            const size_t i = (buffer->m_current + k) % regions.size();
            if (IsIdle(regions[i].fence))
            {
                buffer->m_current = i;
                return;
            }
        }
        if (regions.size() < CPDeviceBuffer::kMaxRegions && AddRegion(buffer))
        {
            buffer->m_current = regions.size() - 1;
            return;
        }
        // With every region busy and no room for another, the next one in turn is taken, and the
        // wait below blocks until the GPU is done with it.
        buffer->m_current = (buffer->m_current + 1) % regions.size();
    }
    // The CPU must not write a region the GPU may still be reading.
    WaitUntilIdle(regions[buffer->m_current].fence);
}

void CPDevice::ReleaseRegions(CPDeviceBuffer* buffer)
{
    const bool context = m_impl->created && HasGLContext();
    for (CPDeviceBuffer::PRegion& region : buffer->m_regions)
    {
        // Fences are deleted only while a context exists; DeleteGLBuffer does its own check.
        if (region.fence && context)
            glDeleteSync(static_cast<GLsync>(region.fence));
        DeleteGLBuffer(region.glName); // unmaps it
    }
    buffer->m_regions.clear();
    buffer->m_current = 0;
}

std::unique_ptr<CPDeviceVertexBuffer> CPDevice::CreateVertexBuffer(uint32_t length)
{
    if (!m_impl->created || length == 0 || length > kMaxBufferLength)
        return nullptr;
    std::unique_ptr<CPDeviceVertexBuffer> buffer(new CPDeviceVertexBuffer(this, length, 0));
    if (!MakeBufferStorage(buffer.get()))
        return nullptr;
    return buffer;
}

std::unique_ptr<CPDeviceIndexBuffer> CPDevice::CreateIndexBuffer(uint32_t length)
{
    // Index buffers hold 16-bit indices, so an odd length is refused. If MakeBufferStorage fails,
    // the unique_ptr runs the destructor, which unregisters the buffer.
    if (!m_impl->created || length == 0 || length > kMaxBufferLength || length % 2 != 0)
        return nullptr;
    std::unique_ptr<CPDeviceIndexBuffer> buffer(new CPDeviceIndexBuffer(this, length, 0));
    if (!MakeBufferStorage(buffer.get()))
        return nullptr;
    return buffer;
}

// ---------------------------------------------------------------------------------------------------------
// Textures.

CPDeviceTexture::CPDeviceTexture(CPDevice* device, uint32_t glName, int32_t width, int32_t height,
                                 int32_t levels)
    : CPDeviceResource(device), m_glName(glName), m_width(width), m_height(height), m_levels(levels)
{
}

CPDeviceTexture::~CPDeviceTexture()
{
    // Bindings and effects drop the pointer before the GL name is deleted.
    if (m_device)
    {
        m_device->ForgetTexture(this);
        m_device->DeleteGLTexture(m_glName);
    }
}

void CPDeviceTexture::OnDeviceDestroyed()
{
    // The name is zeroed so that the destructor's DeleteGLTexture does nothing.
    m_device->DeleteGLTexture(m_glName);
    m_glName = 0;
}

std::vector<PImage> MakeTextureMipLevels(const PImage& image)
{
    std::vector<PImage> levels;
    // An empty result makes CreateTexture fall back to glGenerateMipmap.
    if (!IsPowerOfTwo(image.width) || !IsPowerOfTwo(image.height) || !CanHalveImage(image))
        return levels;
    // Levels that halve exactly are made here: the driver's own generation builds a blit pipeline first,
    // which costs a software rasteriser most of the game's start-up, and gives the same pixels. Other
    // sizes leave the rounding of uneven steps to the driver.
    const int32_t count = MipLevelCount(image.width, image.height);
    levels.reserve(size_t(count - 1));
    // Each level halves the one before: a 4x2 image gives 2x1, then 1x1.
    for (int32_t i = 1; i < count; ++i)
        levels.push_back(HalveImage(i == 1 ? image : levels.back()));
    return levels;
}

std::unique_ptr<CPDeviceTexture> CPDevice::CreateTexture(const PImage& image, std::string* error)
{
    return CreateTexture(image, nullptr, error);
}

std::unique_ptr<CPDeviceTexture> CPDevice::CreateTexture(const PImage& image, const std::vector<PImage>& mips,
                                                         std::string* error)
{
    return CreateTexture(image, &mips, error);
}

std::unique_ptr<CPDeviceTexture> CPDevice::CreateTexture(const PImage& image, const std::vector<PImage>* mips,
                                                         std::string* error)
{
    Impl& d = *m_impl;
    // The lambda returns nullptr, which converts to the function's unique_ptr.
    auto fail = [&](const std::string& reason)
    {
        if (error)
            *error = reason;
        return nullptr;
    };
    if (!d.created)
        return fail("the device is not created");
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != size_t(image.width) * size_t(image.height) * 4)
        return fail("the image holds no pixels");
    if (image.width > d.maxTextureSize || image.height > d.maxTextureSize)
        return fail("the image is larger than the largest texture (" + std::to_string(d.maxTextureSize) +
                    ")");

    const int32_t levels = MipLevelCount(image.width, image.height);
    // An empty vector supplies no levels, so the texture gets its levels made here or by GL.
    if (mips && !mips->empty() && !MipLevelsFit(image, *mips, levels))
        return fail("the mip levels don't fit the image");
    GLuint name = 0;
    glGenTextures(1, &name);
    d.BindTextureForUpload(name);
    // Rows of 4-byte pixels always meet a 4-byte alignment, so no row padding is assumed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.pixels.data());
    // Capping the levels at levels - 1 makes the texture complete once exactly those levels exist.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    std::vector<PImage> made;
    // Only the overload without mips builds them here; an empty result then falls to
    // glGenerateMipmap.
    if (!mips)
    {
        made = MakeTextureMipLevels(image);
        mips = &made;
    }
    // A 1x1 image has a single level and uploads nothing more.
    if (levels > 1 && !mips->empty())
    {
        for (int32_t i = 1; i < levels; ++i)
        {
            const PImage& level = (*mips)[size_t(i - 1)];
            glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA8, level.width, level.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         level.pixels.data());
        }
    }
    else if (levels > 1)
        glGenerateMipmap(GL_TEXTURE_2D);
    // Only out-of-memory is turned into a failure; the name is deleted before reporting it.
    if (glGetError() == GL_OUT_OF_MEMORY)
    {
        DeleteGLTexture(name);
        return fail("out of video memory");
    }
    return std::unique_ptr<CPDeviceTexture>(
        new CPDeviceTexture(this, name, image.width, image.height, levels));
}

std::unique_ptr<CPDeviceTexture> CPDevice::CreateTextureFromFileInMemory(const void* data, size_t size,
                                                                         std::string* error)
{
    if (!m_impl->created)
    {
        if (error)
            *error = "the device is not created";
        return nullptr;
    }
    PImageLimits limits;
    limits.maxDimension = m_impl->maxTextureSize;
    PImage image;
    // The decoder is given the device's largest texture side as its dimension limit.
    if (!DecodeImage(data, size, image, error, limits))
        return nullptr;
    return CreateTexture(image, error);
}
