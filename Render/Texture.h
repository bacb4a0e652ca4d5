#pragma once
// Textures: the images of "Data\Textures", shared by file name, and texture sets — the ordered lists of
// textures a material gives its effect ("tex0", "tex1", ...), shared by content. Both are cached by the
// material manager. A texture that can't be loaded is "error.tga".

#include "core/NamedCache.h"

#include <memory>
#include <string>
#include <vector>

class CPDeviceTexture;
class CPTexturePreload;

class CPTexture : public CPCachedObject
{
public:
    CPTexture();
    // A texture that takes its file from `preload` when the file is there.
    explicit CPTexture(CPTexturePreload* preload);
    ~CPTexture() override;

    uint32_t GetSize() const override { return sizeof(*this); }
    // "CPTexture - " and the file name.
    std::string GetClassName() const override { return "CPTexture - " + m_name; }

    // Reads "Data\Textures\<name>" and, when the renderer's device exists, decodes it into a device texture
    // (else at the first GetDeviceTexture). False when the file can't be read (nothing logged) or decoded
    // (logged with the reason). A file the preload has is not read again.
    bool Load(const std::string& name);
    // Reads "Data\Textures\<name>" again into this texture, which from then on is named `name`: the objects
    // that hold it show the new picture, of any size. The picture is decoded now (without a device, only
    // checked); the old one goes only once the new one is made. The file preload is not asked. False with
    // `error` ("<path>: why") when the file can't be read or decoded: the texture is then untouched.
    bool ReadAgain(const std::string& name, std::string& error);
    const std::string& GetName() const { return m_name; }
    // The decoded texture; null when there is no device or the image can't be decoded.
    CPDeviceTexture* GetDeviceTexture();

private:
    // Makes the device texture from the file the preload has, when it has it.
    bool LoadPreloaded();
    bool Decode();

    CPTexturePreload* m_preload = nullptr; // borrowed from the material manager
    std::string m_name;
    std::vector<uint8_t> m_fileBytes; // the file, until it is decoded
    std::unique_ptr<CPDeviceTexture> m_deviceTexture;
    bool m_decodeFailed = false;
};

// A texture set: counted textures in the order of the names it was made from.
class CPTextureBlock : public CPCachedObject
{
public:
    // `names` are the names the textures were asked for by, in the same order (a texture that fell back is
    // named otherwise).
    CPTextureBlock(std::vector<RefPtr<CPTexture>> textures, std::vector<std::string> names = {});

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPTextureBlock"; }

    int32_t GetCount() const { return static_cast<int32_t>(m_textures.size()); }
    CPTexture* GetTexture(int32_t index) const { return m_textures[static_cast<size_t>(index)].Get(); }
    const std::vector<RefPtr<CPTexture>>& GetTextures() const { return m_textures; }
    const std::vector<std::string>& GetNames() const { return m_names; }
    // Puts `texture` in place `index` (the set's cache key then needs the change too).
    void ReplaceTexture(size_t index, RefPtr<CPTexture> texture) { m_textures[index] = std::move(texture); }

private:
    std::vector<RefPtr<CPTexture>> m_textures;
    std::vector<std::string> m_names;
};
