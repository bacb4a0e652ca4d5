#pragma once
// Texture files read and decoded on a worker thread ahead of their first load, while the main thread does
// other work (the window and the GL context at start-up). The worker reads and decodes as a load does but
// logs nothing and touches no engine object; a load that finds its file here takes the decoded pictures
// instead of reading the file again. A file the worker can't read or decode is left to the load, which
// reports it as it always does.

#include "Render/Device/ImageLoad.h" // Required for: PImage

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A texture file decoded: the image and the mip levels below it (MakeTextureMipLevels).
struct PDecodedTexture
{
    PImage image;
    std::vector<PImage> mips;
};

class CPTexturePreload
{
public:
    CPTexturePreload() = default;
    // Waits for the worker.
    ~CPTexturePreload();
    CPTexturePreload(const CPTexturePreload&) = delete;
    CPTexturePreload& operator=(const CPTexturePreload&) = delete;

    // Starts reading and decoding "Data\Textures\<name>" for each of `names`, in this order, on a worker
    // thread. Files asked for by an earlier Start are dropped first.
    void Start(std::vector<std::string> names);
    // Moves the decoded texture of `name` to `out`, after waiting for the worker to finish it. False when
    // `name` was not asked for, was taken already, or could not be read or decoded.
    bool Take(const std::string& name, PDecodedTexture& out);
    // Waits for the worker and drops what was not taken.
    void Finish();

private:
    enum class PState
    {
        Waiting,
        Decoded,
        Failed,
        Taken,
    };
    struct PEntry
    {
        std::string name;
        PState state = PState::Waiting;
        PDecodedTexture texture;
    };

    void Work();

    std::mutex m_mutex;
    std::condition_variable m_done;
    // Entries are added before the worker starts and not removed until it has ended; the worker changes
    // an entry's state and texture under the mutex only.
    std::vector<PEntry> m_entries;
    std::thread m_worker;
};
