/*
 * Start queues the names and launches one worker thread; Work reads and decodes each file in order
 * and publishes the result under the mutex; Take blocks on the condition variable until its entry
 * leaves Waiting. Finish joins the worker before clearing, and Start and the destructor both call
 * it, so the entry list never changes while a worker indexes it.
 */
#include "Render/TexturePreload.h"

#include "files/FileReader.h"
#include "Render/Device/Device.h" // Required for: MakeTextureMipLevels()

#include <utility>

CPTexturePreload::~CPTexturePreload()
{
    Finish();
}

void CPTexturePreload::Start(std::vector<std::string> names)
{
    Finish();
    for (std::string& name : names)
        m_entries.push_back({std::move(name), PState::Waiting, {}});
    if (!m_entries.empty())
        m_worker = std::thread([this] { Work(); });
}

void CPTexturePreload::Work()
{
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        std::string name;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            name = m_entries[i].name;
        }
        // The file is read and decoded outside the lock, so Take can hand out entries already
        // finished meanwhile.
        PDecodedTexture texture;
        CPFileReader reader("Data\\Textures\\" + name);
        bool decoded = Succeeded(reader.LoadQuietly()) &&
                       DecodeImage(reader.GetData(), size_t(reader.GetDataSize()), texture.image);
        if (decoded)
            texture.mips = MakeTextureMipLevels(texture.image);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            PEntry& entry = m_entries[i];
            entry.state = decoded ? PState::Decoded : PState::Failed;
            entry.texture = std::move(texture);
        }
        // Wakes every waiting Take; each rechecks its own entry.
        m_done.notify_all();
    }
}

bool CPTexturePreload::Take(const std::string& name, PDecodedTexture& out)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (PEntry& entry : m_entries)
    {
        if (entry.name != name || entry.state == PState::Taken)
            continue;
        m_done.wait(lock, [&] { return entry.state != PState::Waiting; });
        // A failed entry stays Failed, so a later Take of that name answers false again without
        // waiting.
        if (entry.state != PState::Decoded)
            return false;
        out = std::move(entry.texture);
        entry.texture = PDecodedTexture();
        entry.state = PState::Taken;
        return true;
    }
    return false;
}

void CPTexturePreload::Finish()
{
    if (m_worker.joinable())
        m_worker.join();
    m_entries.clear();
}
