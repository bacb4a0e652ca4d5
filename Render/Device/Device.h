#pragma once
// The GL device: the renderer's back end, in the shape of a Direct3D 9 device. It takes buffers, textures,
// states and draw calls and draws them with OpenGL 3.3 core through one shader that does what the
// fixed-function pipeline did (transforms, up to 30 lights, material colour sources, two texture stages,
// alpha test). It draws into an offscreen back buffer of the configured size; Present shows that buffer in
// the window, scaled with its aspect ratio kept and the brightness table applied.
//
// All of it runs on the thread that owns the GL context. Resources are created by the device and owned by
// the caller (std::unique_ptr); a resource may outlive the device (it then holds nothing) and a resource
// destroyed while bound is unbound first, so the device never keeps a dangling pointer.

#include "core/ScreenScaling.h"        // Required for: PScaling, PPresentRect
#include "Render/Device/DeviceTypes.h" // Required for: states, PLight, PMaterial, PVertex
#include "Render/Device/ImageLoad.h"   // Required for: PImage

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CPDevice;
class CPDeviceTexture;

// Base of everything the device creates: it registers with the device and is told when the device goes.
class CPDeviceResource
{
public:
    CPDeviceResource(const CPDeviceResource&) = delete;
    CPDeviceResource& operator=(const CPDeviceResource&) = delete;
    virtual ~CPDeviceResource();

    // The device that made it; null once that device was destroyed.
    CPDevice* GetDevice() const { return m_device; }

protected:
    explicit CPDeviceResource(CPDevice* device);
    // The device is being destroyed (its GL context still current): drop every GL object now.
    virtual void OnDeviceDestroyed() = 0;
    // A texture is being destroyed: forget every pointer to it.
    virtual void OnTextureDestroyed(CPDeviceTexture* texture) { (void)texture; }

    CPDevice* m_device;

private:
    friend class CPDevice;
};

// GPU memory filled by the CPU. Where the driver can map buffers persistently, Lock answers a pointer into
// the memory GL draws from, so that what the caller writes there is its only copy; otherwise Lock answers a
// pointer into a CPU copy and Unlock uploads the range.
class CPDeviceBuffer : public CPDeviceResource
{
public:
    ~CPDeviceBuffer() override;

    // Size in bytes, as created.
    uint32_t GetLength() const { return m_length; }
    // Locks `size` bytes from `offset` (size 0: to the end) and answers where to write them, once the GPU
    // has finished drawing from them. Bytes not written keep what was there. With `discard` the caller
    // promises to write every byte it will draw from: the buffer may then answer other memory, which the
    // GPU may still be reading, instead of waiting. Null when the range is outside the buffer or the buffer
    // is locked.
    void* Lock(uint32_t offset, uint32_t size, bool discard = false);
    // Hands the locked range to GL. Fails when the buffer isn't locked.
    PStatus Unlock();
    // Hands only the first `writtenBytes` bytes of the locked range to GL, for a caller that wrote no more
    // there. Fails when the buffer isn't locked.
    PStatus Unlock(uint32_t writtenBytes);
    bool IsLocked() const { return m_locked; }
    // Each Lock gets a tag of its own, never 0. After a Lock, GetKeptTag answers the previous lock's tag
    // when this lock answers the same memory, so that the bytes there are still what the previous lock's
    // caller left (0 otherwise): a caller that writes the same bytes every frame may skip those it knows.
    uint64_t GetLockTag() const { return m_lockTag; }
    uint64_t GetKeptTag() const { return m_keptTag; }
    // Whether Lock answers the memory GL draws from (a persistent mapping) rather than a CPU copy.
    bool IsMapped() const { return !m_regions.empty(); }
    // The GL buffer object drawn from (0 once the device is gone).
    uint32_t GetGLName() const { return IsMapped() ? m_regions[m_current].glName : m_glName; }

protected:
    CPDeviceBuffer(CPDevice* device, uint32_t length, uint32_t glName);
    void OnDeviceDestroyed() override;

private:
    friend class CPDevice;
    friend class CPDeviceIndexBuffer;
    // One persistently mapped GL buffer of the whole length. A buffer starts with one; a discarding lock
    // that finds every region still read by the GPU adds one, up to kMaxRegions.
    struct PRegion
    {
        uint32_t glName = 0;
        uint8_t* memory = nullptr;
        void* fence = nullptr; // set when drawn from and then left: signalled once the GPU is done
        bool drawn = false;    // drawn from since the fence was set
    };
    static constexpr size_t kMaxRegions = 3;
    // The bytes the GPU draws from now.
    const uint8_t* GetBytes() const { return IsMapped() ? m_regions[m_current].memory : m_data.data(); }
    uint8_t* GetWritableBytes() { return IsMapped() ? m_regions[m_current].memory : m_data.data(); }

    uint32_t m_length = 0;
    std::vector<uint8_t> m_data; // the CPU copy, when the buffer is not mapped
    uint32_t m_glName = 0;       // when the buffer is not mapped
    std::vector<PRegion> m_regions;
    size_t m_current = 0;
    uint32_t m_lockOffset = 0;
    uint32_t m_lockSize = 0;
    bool m_locked = false;
    uint64_t m_lockTag = 0;
    uint64_t m_keptTag = 0;
    const uint8_t* m_lockedMemory = nullptr; // what the last lock answered
    // Bytes [m_knownBegin, m_knownEnd) hold 16-bit values no larger than m_knownLargest (index buffers);
    // forgotten at every lock.
    uint32_t m_knownBegin = 0;
    uint32_t m_knownEnd = 0;
    uint16_t m_knownLargest = 0;
};

// Vertices of the 48-byte render vertex format.
class CPDeviceVertexBuffer final : public CPDeviceBuffer
{
public:
    ~CPDeviceVertexBuffer() override;

private:
    friend class CPDevice;
    using CPDeviceBuffer::CPDeviceBuffer;
};

// 16-bit indices.
class CPDeviceIndexBuffer final : public CPDeviceBuffer
{
public:
    ~CPDeviceIndexBuffer() override;
    // Number of indices it holds.
    uint32_t GetIndexCount() const { return GetLength() / 2; }
    // Unlock(writtenBytes) for a caller that knows the largest index it wrote: until the next lock, draws
    // that read only the indices written check them against the stream by `largestIndex` instead of
    // reading them all again. The caller vouches for it; a wrong value lets a draw read outside the stream.
    PStatus Unlock(uint32_t writtenBytes, uint16_t largestIndex);
    using CPDeviceBuffer::Unlock;
    // Whether the indices [first, first + count) are all known to be at most some value, and which.
    bool GetKnownLargest(uint64_t first, uint64_t count, uint16_t& largest) const;

private:
    friend class CPDevice;
    using CPDeviceBuffer::CPDeviceBuffer;
};

// A 2D RGBA8 texture with its full mip chain.
class CPDeviceTexture final : public CPDeviceResource
{
public:
    ~CPDeviceTexture() override;

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetLevelCount() const { return m_levels; }
    // The GL texture object (0 once the device is gone).
    uint32_t GetGLName() const { return m_glName; }

private:
    friend class CPDevice;
    CPDeviceTexture(CPDevice* device, uint32_t glName, int32_t width, int32_t height, int32_t levels);
    void OnDeviceDestroyed() override;

    uint32_t m_glName = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_levels = 0;
};

struct PDeviceSettings
{
    // Size of the back buffer in pixels (screen width x height).
    int32_t width = 640;
    int32_t height = 480;
    // Use glClipControl for Direct3D's 0 ... 1 depth range when the driver has it; false makes the shader
    // remap depth instead (the path for drivers without it).
    bool useClipControl = true;
    // Write vertex and index buffers through persistent mappings when the driver has them; false keeps a
    // CPU copy that is uploaded at each unlock (the path for drivers without them).
    bool useMappedBuffers = true;
};

// The mip levels below `image` that a texture made from it gets from our own halving (HalveImage), from
// the first halving down to 1 x 1: those of images whose sides are powers of two. Others answer none (the
// driver makes theirs). Pure CPU work, which may run on any thread.
std::vector<PImage> MakeTextureMipLevels(const PImage& image);

// What the device did since it was created, for tests and benchmarks.
struct PDeviceCounters
{
    uint64_t drawCalls = 0;      // GL draw calls
    uint64_t glStateChanges = 0; // GL state calls made (redundant ones are skipped and not counted)
    uint64_t uniformUploads = 0; // uploads of the pipeline's uniform block
    uint64_t programsBuilt = 0;  // programs of the pipeline made (one per combination of code paths)
    uint64_t presents = 0;
    uint64_t uploadedBytes = 0; // buffer bytes sent to GL
    // Nanoseconds spent inside the calls that reach GL (buffer uploads, clears, draws, Present), counted
    // while timing is on (SetTiming).
    uint64_t glNanoseconds = 0;
    // The processor time of the calling thread spent inside those calls (the driver's own threads not
    // counted), while timing is on.
    uint64_t glThreadNanoseconds = 0;
};

class CPDevice
{
public:
    CPDevice();
    ~CPDevice();
    CPDevice(const CPDevice&) = delete;
    CPDevice& operator=(const CPDevice&) = delete;

    // Creates the back buffer and the pipeline on the GL context current on this thread (platform/
    // GLContext.h), and sets every state to its default. Answers P_FAIL with the reason in `error`.
    PStatus Create(const PDeviceSettings& settings, std::string* error = nullptr);
    // Releases the GL objects; resources still alive are emptied. Called by the destructor.
    void Destroy();
    bool IsCreated() const;

    int32_t GetBackBufferWidth() const;
    int32_t GetBackBufferHeight() const;
    // Largest texture side the driver takes.
    int32_t GetMaxTextureSize() const;
    // Whether depth uses glClipControl (else the shader remaps it).
    bool UsesClipControl() const;
    const PDeviceCounters& GetCounters() const;
    // The first GL error raised since the last call (0 when none); for tests.
    uint32_t PollGLError();
    // For benchmarks: while on, the calls that reach GL add their time to the glNanoseconds counter and
    // Present waits until the GPU has finished the frame, so that the driver's work is counted where it is
    // done rather than wherever it happens to block later. Off by default.
    void SetTiming(bool on);

    // --- Lost device. GL never loses the device; tests simulate it to drive the renderer's listeners.
    // P_OK, or P_DEVICE_NOT_RESET while the device is lost.
    PStatus TestCooperativeLevel() const;
    bool IsLost() const;
    // From now until Reset the device is lost: clears and draws do nothing and Present fails.
    void SimulateLoss();
    // Restores a lost device (and may be called at any time outside a scene): every state, transform,
    // light, material, texture and stream binding returns to its default. Resources and the brightness
    // table survive.
    PStatus Reset();

    // --- Frame.
    PStatus BeginScene();
    PStatus EndScene();
    // Clears the back buffer to `colour` (0xAARRGGBB) and the depth buffer to `depth`, whatever the write
    // states say.
    PStatus Clear(uint32_t colour, float depth, uint32_t flags = kClearTarget | kClearZBuffer);
    // Shows the back buffer in the window, scaled as SetScaling says (black where the picture is not) with
    // the brightness table applied. P_DEVICE_LOST while the device is lost.
    PStatus Present();
    // How Present fills the window (core/ScreenScaling.h); Fit until set. Kept across Reset.
    void SetScaling(PScaling scaling);
    PScaling GetScaling() const;
    // The brightness table, applied by Present and ReadBackBuffer. The default is the identity.
    void SetGammaRamp(const PGammaRamp& ramp);
    void GetGammaRamp(PGammaRamp& ramp) const;
    // What the player sees, at back-buffer size: the back buffer with the brightness table applied.
    // RGBA8, rows from the top, alpha 255.
    bool ReadBackBuffer(std::vector<uint8_t>& rgba);
    // ReadBackBuffer written as a PNG file.
    bool SavePng(const std::string& path);

    // --- Resources; each answers null on failure. The caller owns the result.
    std::unique_ptr<CPDeviceVertexBuffer> CreateVertexBuffer(uint32_t length);
    std::unique_ptr<CPDeviceIndexBuffer> CreateIndexBuffer(uint32_t length);
    // Uploads a decoded image and builds its mip chain.
    std::unique_ptr<CPDeviceTexture> CreateTexture(const PImage& image, std::string* error = nullptr);
    // The same with the levels below the image made already: `mips` is what MakeTextureMipLevels(image)
    // answers.
    std::unique_ptr<CPDeviceTexture> CreateTexture(const PImage& image, const std::vector<PImage>& mips,
                                                   std::string* error = nullptr);
    // Decodes an image file held in memory (any format of Render/Device/ImageLoad.h) into a texture.
    std::unique_ptr<CPDeviceTexture> CreateTextureFromFileInMemory(const void* data, size_t size,
                                                                   std::string* error = nullptr);

    // --- States. Matrices are 4x4 row-major for row vectors (p' = p x M, translation in m[12..14]).
    PStatus SetTransform(PTransformState state, const float m[16]);
    PStatus GetTransform(PTransformState state, float m[16]) const;
    // Lights 0 ... 29; a light enabled before it was set is the default light (white, directional,
    // direction (0, 0, 1)).
    PStatus SetLight(uint32_t index, const PLight& light);
    PStatus GetLight(uint32_t index, PLight& light) const;
    PStatus LightEnable(uint32_t index, bool enable);
    bool IsLightEnabled(uint32_t index) const;
    void SetMaterial(const PMaterial& material);
    const PMaterial& GetMaterial() const;
    PStatus SetRenderState(PRenderState state, uint32_t value);
    uint32_t GetRenderState(PRenderState state) const;
    PStatus SetTextureStageState(uint32_t stage, PTextureStageState state, uint32_t value);
    uint32_t GetTextureStageState(uint32_t stage, PTextureStageState state) const;
    PStatus SetSamplerState(uint32_t sampler, PSamplerState state, uint32_t value);
    uint32_t GetSamplerState(uint32_t sampler, PSamplerState state) const;
    // The texture of a stage (null: the stage reads opaque white). Not owned.
    PStatus SetTexture(uint32_t stage, CPDeviceTexture* texture);
    CPDeviceTexture* GetTexture(uint32_t stage) const;

    // --- Drawing. Stream 0 only, stride 48; not owned.
    PStatus SetStreamSource(CPDeviceVertexBuffer* buffer, uint32_t offsetBytes = 0,
                            uint32_t stride = sizeof(PVertex));
    CPDeviceVertexBuffer* GetStreamSource() const;
    PStatus SetIndices(CPDeviceIndexBuffer* buffer);
    CPDeviceIndexBuffer* GetIndices() const;
    // Draws `primCount` primitives from the indices at `startIndex`; vertex = baseVertex + index. The
    // indices used are checked against the vertices of the stream: a draw that would read outside them
    // fails with P_INVALID_CALL. `minIndex` and `numVertices` describe the range used (as a hint).
    PStatus DrawIndexedPrimitive(PPrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                                 uint32_t numVertices, uint32_t startIndex, uint32_t primCount);
    // Draws vertices from the caller's memory (copied at once). The stream source and index buffer set
    // before stay set.
    PStatus DrawPrimitiveUP(PPrimitiveType type, uint32_t primCount, const PVertex* vertices);

    // The device's internals (Render/DeviceImpl.h); nothing outside the device uses them.
    struct Impl;

private:
    friend class CPDeviceResource;
    friend class CPDeviceBuffer;
    friend class CPDeviceVertexBuffer;
    friend class CPDeviceIndexBuffer;
    friend class CPDeviceTexture;

    void Register(CPDeviceResource* resource);
    void Unregister(CPDeviceResource* resource);
    void ForgetBuffer(CPDeviceBuffer* buffer);
    // Gives a new buffer its GL storage: a mapped region when the device maps buffers and the driver
    // manages, else a GL buffer and a CPU copy. False when GL can't make either.
    bool MakeBufferStorage(CPDeviceBuffer* buffer);
    // Adds a mapped region to the buffer; false when the driver can't.
    bool AddRegion(CPDeviceBuffer* buffer);
    // Picks the region a lock writes to and waits until the GPU no longer reads it.
    void PrepareRegion(CPDeviceBuffer* buffer, bool discard);
    void ReleaseRegions(CPDeviceBuffer* buffer);
    void ForgetTexture(CPDeviceTexture* texture);
    void UploadBuffer(CPDeviceBuffer* buffer, uint32_t offset, uint32_t size);
    void DeleteGLBuffer(uint32_t name);
    void DeleteGLTexture(uint32_t name);
    // Both CreateTexture: `mips` null makes the levels here.
    std::unique_ptr<CPDeviceTexture> CreateTexture(const PImage& image, const std::vector<PImage>* mips,
                                                   std::string* error);

    std::unique_ptr<Impl> m_impl;
};
