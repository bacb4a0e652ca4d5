#include "Render/Texture.h"

#include "core/Log.h"
#include "files/FileReader.h"
#include "Render/Device.h"
#include "Render/DeviceError.h"
#include "Render/PRender.h"

// Out of line: the device texture it owns is a complete type only here.
CPTexture::CPTexture() = default;
CPTexture::~CPTexture() = default;

bool CPTexture::Load(const std::string& name)
{
    m_name = name;
    CPFileReader reader("Data\\Textures\\" + name);
    if (Failed(reader.Load()))
        return false;
    m_fileBytes = reader.TakeData();
    m_decodeFailed = false;
    return !(g_pRender && g_pRender->GetDevice()) || Decode();
}

bool CPTexture::Decode()
{
    CPDevice* device = g_pRender ? g_pRender->GetDevice() : nullptr;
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

CPDeviceTexture* CPTexture::GetDeviceTexture()
{
    if (!m_deviceTexture)
        Decode();
    return m_deviceTexture.get();
}

CPTextureBlock::CPTextureBlock(std::vector<RefPtr<CPTexture>> textures) : m_textures(std::move(textures)) {}
