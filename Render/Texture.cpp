#include "Render/Texture.h"

#include "core/Log.h"
#include "core/Strings.h"  // Required for: AsciiLowered()
#include "files/Archive.h" // Required for: NoteShadowedDiskFile()
#include "files/FileReader.h"
#include "Render/Device/Device.h"
#include "Render/Device/DeviceError.h"
#include "Render/Device/ImageLoad.h"
#include "Render/RenderHost.h"
#include "Render/TexturePreload.h"

// Out of line: the device texture it owns is a complete type only here.
CPTexture::CPTexture() = default;
CPTexture::CPTexture(CPTexturePreload* preload) : m_preload(preload) {}
CPTexture::~CPTexture() = default;

bool CPTexture::Load(const std::string& name)
{
    m_name = name;
    m_decodeFailed = false;
    const std::string path = "Data\\Textures\\" + name;
    if (LoadPreloaded())
    {
        // The preload read the file quietly on its own thread; a loose file the archive hides is told here.
        NoteShadowedDiskFile(AsciiLowered(path));
        return true;
    }
    CPFileReader reader(path);
    if (Failed(reader.Load()))
        return false;
    m_fileBytes = reader.TakeData();
    return !GetRenderDevice() || Decode();
}

bool CPTexture::LoadPreloaded()
{
    CPDevice* device = GetRenderDevice();
    PDecodedTexture decoded;
    if (!device || !m_preload || !m_preload->Take(m_name, decoded))
        return false;
    // A picture larger than the device takes goes the way of the file, which reports why.
    const int32_t largest = device->GetMaxTextureSize();
    if (decoded.image.width > largest || decoded.image.height > largest)
        return false;
    m_deviceTexture = device->CreateTexture(decoded.image, decoded.mips);
    return m_deviceTexture != nullptr;
}

bool CPTexture::Decode()
{
    CPDevice* device = GetRenderDevice();
    if (!device || m_decodeFailed)
        return false;
    std::string error;
    m_deviceTexture = device->CreateTextureFromFileInMemory(m_fileBytes.data(), m_fileBytes.size(), &error);
    // The file is decoded once, whatever the outcome; the device texture outlives resets.
    std::vector<uint8_t>().swap(m_fileBytes);
    if (!m_deviceTexture)
    {
        m_decodeFailed = true;
        LogDeviceError(__FILE__, __LINE__, P_FAIL);
        LogMessage(kLogError, "%s: %s\n", m_name.c_str(), error.c_str());
        return false;
    }
    return true;
}

bool CPTexture::ReadAgain(const std::string& name, std::string& error)
{
    const std::string path = "Data\\Textures\\" + name;
    CPFileReader reader(path);
    if (Failed(reader.Load()))
    {
        error = path + ": the file can't be read";
        return false;
    }
    std::vector<uint8_t> bytes = reader.TakeData();
    std::string why = "the file is empty";
    std::unique_ptr<CPDeviceTexture> made;
    PImage checked;
    CPDevice* device = GetRenderDevice();
    if (!bytes.empty() && device)
        made = device->CreateTextureFromFileInMemory(bytes.data(), bytes.size(), &why);
    const bool decoded = device ? made != nullptr
                                : !bytes.empty() && DecodeImage(bytes.data(), bytes.size(), checked, &why);
    if (!decoded)
    {
        error = path + ": " + why;
        return false;
    }
    // The old device texture is unbound and deleted now that the new one exists. Without a device the file
    // waits for the first GetDeviceTexture, as after a load.
    m_deviceTexture = std::move(made);
    if (device)
        std::vector<uint8_t>().swap(bytes);
    m_fileBytes = std::move(bytes);
    m_name = name;
    m_decodeFailed = false;
    return true;
}

CPDeviceTexture* CPTexture::GetDeviceTexture()
{
    if (!m_deviceTexture)
        Decode();
    return m_deviceTexture.get();
}

CPTextureBlock::CPTextureBlock(std::vector<RefPtr<CPTexture>> textures, std::vector<std::string> names)
    : m_textures(std::move(textures)), m_names(std::move(names))
{
}
