#include "resources/RenderObjectLoader.h"

#include "core/Log.h"
#include "core/Numbers.h" // Required for: TextToInt
#include "core/Strings.h" // Required for: AsciiEqualsIgnoreCase
#include "core/TextUtil.h"
#include "files/FileReader.h"
#include "core/TextCodec.h" // Required for: _cp1251
#include "Render/Material.h" // Required for: CPMaterialManager, and the textures of a material
#include "Render/VertexEffect.h"
#include "resources/Animation.h"
#include "resources/LineReader.h"
#include "resources/Mesh.h"
#include "resources/Splitter.h"
#include "scene/ObjectEvents.h"
#include "scene/RenderObject.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

CPRenderObjectLoader* g_pRenderObjectLoader = nullptr;

namespace
{
constexpr const char* kCannotLoadFile = "Невозможно загрузить файл - %s"_cp1251;

// The second field of `text` cut at `separator`, or empty.
std::string SecondField(std::string_view text, char separator)
{
    CPSplitter splitter(text, separator, true);
    std::string field;
    splitter.NextToken(field);
    if (!splitter.NextToken(field))
        field.clear();
    return field;
}

const std::string* FindKey(const PDefinitionSection& section, const char* key)
{
    const auto it = section.find(key);
    return it == section.end() ? nullptr : &it->second;
}

int32_t AddClamped(int32_t a, int32_t b)
{
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// "effectfile", "texturefile1", "texturefile2" and "type" together select the object's material.
void ApplyMaterial(CPRenderObject& object, const PDefinitionSection& section, int32_t groupBase)
{
    if (!g_pMaterialManager)
        return;
    const std::string* effect = FindKey(section, "effectfile");
    const std::string* texture1 = FindKey(section, "texturefile1");
    const std::string* texture2 = FindKey(section, "texturefile2");
    const std::string* type = FindKey(section, "type");
    std::vector<std::string> textures{texture1 ? *texture1 : std::string()};
    if (texture2)
        textures.push_back(*texture2); // present, even empty: a second texture (the fallback for "")
    const int32_t group = AddClamped(type ? TextToInt(*type) : 0, groupBase);
    object.SetMaterial(g_pMaterialManager->GetMaterial(group, effect ? *effect : std::string(), textures));
}

// Names, on channel 1, each texture the definition at `path` asks for that could not be loaded (the object
// draws with "error.tga" instead): the file layer's own message doesn't say which definition wanted it.
void ReportMissingTextures(const CPRenderObject& object, const PRenderObjectDefinition& definition,
                           const std::string& path, std::vector<std::string>& reported)
{
    const auto section = definition.sections.find(object.GetName());
    const CPMaterial* material = object.GetMaterial().Get();
    const CPTextureBlock* set = material ? material->GetTextureSet() : nullptr;
    if (section != definition.sections.end() && set)
    {
        const char* keys[] = {"texturefile1", "texturefile2"};
        for (size_t i = 0; i < std::size(keys) && i < set->GetTextures().size(); ++i)
        {
            const std::string* wanted = FindKey(section->second, keys[i]);
            const CPTexture* texture = set->GetTextures()[i].Get();
            if (!wanted || wanted->empty() || !texture ||
                AsciiEqualsIgnoreCase(texture->GetName(), *wanted) ||
                std::find(reported.begin(), reported.end(), *wanted) != reported.end())
                continue;
            reported.push_back(*wanted);
            LogMessage(kLogFormat, "%s: the texture %s can't be loaded; error.tga is drawn in its place\n",
                       path.c_str(), wanted->c_str());
        }
    }
    for (const RefPtr<CPRenderObject>& child : object.GetChildren())
        ReportMissingTextures(*child, definition, path, reported);
}

void ApplyScript(CPRenderObject& object, const std::string& name)
{
    CPLuaScript* script = FindObjectScript(name);
    if (!script)
        return;
    // The script manager owns its scripts for the whole game; the object keeps a back pointer.
    object.SetScript(script);
    std::vector<RefPtr<CPRenderObject>> tree;
    object.CollectTree(tree);
    for (const RefPtr<CPRenderObject>& member : tree)
        member->SetStatic(false); // objects driven by a script can't be merged into level geometry
}

// "name params;name params": each entry is cut at spaces into its name and its parameter text (so
// the parameters hold no spaces), the parameter text at commas into the parameters.
void ApplyVertexEffects(CPRenderObject& object, const std::string& value)
{
    for (const std::string& entry : SplitFields(value, ';'))
    {
        CPSplitter words(entry, ' ', true);
        std::string name;
        std::string parameters;
        words.NextToken(name);
        words.NextToken(parameters);
        object.AddVertexEffect(CreateVertexEffect(name, SplitFields(parameters, ',')));
    }
}

// "name,file;name,file": each file's tracks go to the objects of this subtree that they are named after.
void ApplyAnimations(CPRenderObject& object, const std::string& value)
{
    std::vector<RefPtr<CPRenderObject>> tree;
    object.CollectTree(tree);
    for (const std::string& entry : SplitFields(value, ';'))
    {
        CPSplitter fields(entry, ',', true);
        std::string animationName;
        std::string fileName;
        fields.NextToken(animationName);
        fields.NextToken(fileName);
        const PAnimationTable tracks = LoadAnimationFile(fileName);
        if (tracks.empty())
            continue;
        std::vector<const CPPartAnimation*> used;
        for (const RefPtr<CPRenderObject>& member : tree)
        {
            const auto it = tracks.find(member->GetName());
            if (it == tracks.end())
                continue;
            RefPtr<CPPartAnimation> track = it->second;
            // A track moves one object: a second object of the same name gets a copy of its keys.
            if (std::find(used.begin(), used.end(), track.Get()) != used.end())
                track = track->CopyKeys();
            else
                used.push_back(track.Get());
            track->SetTarget(member.Get());
            member->AddAnimation(animationName, track);
        }
    }
}

// The keys of one object, in their fixed order. Children are done before their parent, so "animation" and
// "script" see the whole subtree.
void ApplySection(CPRenderObject& object, const PDefinitionSection& section, int32_t groupBase)
{
    ApplyMaterial(object, section, groupBase);
    if (const std::string* visible = FindKey(section, "visible"))
        object.SetVisible(TextToInt(*visible) != 0);
    if (const std::string* param = FindKey(section, "param"))
        object.SetParam(*param);
    if (const std::string* collision = FindKey(section, "collision"))
        object.SetCollision(TextToInt(*collision) != 0);
    if (const std::string* script = FindKey(section, "script"))
        ApplyScript(object, *script);
    if (const std::string* effects = FindKey(section, "vertexeffect"))
        ApplyVertexEffects(object, *effects);
    if (const std::string* animations = FindKey(section, "animation"))
        ApplyAnimations(object, *animations);
}

// Recomputes the world matrices of every part of the tree that has a matrix: from the root when it has one,
// and otherwise from each top-most object that got its own from the matrix table.
void UpdateTreeTransforms(CPRenderObject& root)
{
    std::vector<RefPtr<CPRenderObject>> tree;
    root.CollectTree(tree);
    for (const RefPtr<CPRenderObject>& object : tree)
    {
        const CPRenderObject* parent = object->GetParent();
        if (object->IsTransformSet() && (object.Get() == &root || !parent || !parent->IsTransformSet()))
            object->UpdateTransform();
    }
}

// The game paths of the files a definition at `path` makes a tree from: itself, its geometry and the
// animation files its "animation" keys name.
std::vector<std::string> FilesOfDefinition(const std::string& path, const std::string& geometryPath,
                                           const PRenderObjectDefinition& definition)
{
    std::vector<std::string> files{path, geometryPath};
    for (const auto& [object, section] : definition.sections)
        if (const std::string* animations = FindKey(section, "animation"))
            for (const std::string& entry : SplitFields(*animations, ';'))
            {
                const std::string file = SecondField(entry, ',');
                if (!file.empty())
                    files.push_back(std::string(kAnimationFolder) + "\\" + file);
            }
    return files;
}

// Reads the whole file at `path` into `reader`; otherwise answers why not, naming the file.
std::string LoadWhole(CPFileReader& reader, const std::string& path, bool (*parse)(CPFileReader&))
{
    if (Failed(reader.LoadQuietly()))
        return path + ": can't be read";
    CPFileReader check(path);
    check.LoadFromMemory(reader.GetData(), static_cast<size_t>(reader.GetDataSize()));
    if (parse && !parse(check))
        return path + ": cut short or corrupt";
    return {};
}

// CopyFrom leaves the collision flag and the param of the copy as they were: a copy of a reloaded tree takes
// those of its parts from the definition.
void CopyCollisionAndParam(const CPRenderObject& from, CPRenderObject& to)
{
    to.SetCollision(from.HasCollision());
    to.SetParam(from.GetParam());
    for (size_t i = 0; i < from.GetChildren().size() && i < to.GetChildren().size(); ++i)
        CopyCollisionAndParam(*from.GetChildren()[i], *to.GetChildren()[i]);
}

bool ParsesAsGeometry(CPFileReader& reader)
{
    PGeometryFile file;
    return ParseGeometryFile(reader, file);
}

bool ParsesAsAnimation(CPFileReader& reader)
{
    PAnimationFile file;
    return ParseAnimationFile(reader, file);
}
} // namespace

PRenderObjectDefinition ParseRenderObjectDefinition(std::string_view text)
{
    PRenderObjectDefinition definition;
    CPLineReader reader(text);
    std::string line;
    // The first line is the geometry line whatever it looks like; "[ship]" names no geometry.
    if (!reader.ReadLine(line))
        return definition;
    definition.geometry = SecondField(line, '=');

    PDefinitionSection* section = nullptr;
    while (reader.ReadLine(line))
    {
        if (!reader.IsPlainLine())
        {
            ToLower(line);
            section = &definition.sections[line];
            continue;
        }
        if (!section)
            continue;
        CPSplitter fields(line, '=', true);
        std::string key;
        std::string value;
        fields.NextToken(key);
        fields.NextToken(value);
        ToLower(key);
        ToLower(value);
        (*section)[key] = std::move(value);
    }
    return definition;
}

CPRenderObjectLoader::CPRenderObjectLoader()
{
    assert(!g_pRenderObjectLoader);
    g_pRenderObjectLoader = this;
}

CPRenderObjectLoader::~CPRenderObjectLoader()
{
    for (const PBuiltObject& built : m_built)
        built.object->SetOrigin(nullptr);
    if (g_pRenderObjectLoader == this)
        g_pRenderObjectLoader = nullptr;
}

RefPtr<CPRenderObject> CPRenderObjectLoader::LoadRenderObjectFile(const std::string& name, int32_t groupBase)
{
    return Load(name, groupBase, !AsciiEqualsIgnoreCase(name, kFallbackName));
}

RefPtr<CPRenderObject> CPRenderObjectLoader::Load(const std::string& name, int32_t groupBase,
                                                  bool mayFallBack)
{
    const std::string path = std::string(kMeshFolder) + "\\" + name;
    CPFileReader definitionFile(path);
    if (Failed(definitionFile.Load()))
    {
        LogMessage(kLogError, kCannotLoadFile, path.c_str());
        // The fallback is tried once: a missing "wrong.rdf" ends the load.
        return mayFallBack ? Load(kFallbackName, groupBase, false) : nullptr;
    }
    const PRenderObjectDefinition definition = ParseRenderObjectDefinition(definitionFile.GetText());

    const std::string geometryPath = std::string(kMeshFolder) + "\\" + definition.geometry;
    CPFileReader geometryFile(geometryPath);
    if (Failed(geometryFile.Load()))
    {
        LogMessage(kLogError, kCannotLoadFile, geometryPath.c_str());
        return nullptr;
    }
    RefPtr<CPRenderObject> root = BuildRenderObject(definition, geometryFile, groupBase);
    if (root)
    {
        std::vector<std::string> reported;
        ReportMissingTextures(*root, definition, path, reported);
        ReportNodesWithoutSection(*root, definition, path);
    }
    if (root && m_remembering)
    {
        // The trees of one definition share their source: a change reads the files once for all of them.
        std::vector<std::string> files = FilesOfDefinition(path, geometryPath, definition);
        const auto same = std::find_if(m_built.begin(), m_built.end(),
                                       [&](const PBuiltObject& built)
                                       {
                                           return built.source->groupBase == groupBase &&
                                                  AsciiEqualsIgnoreCase(built.source->name, name) &&
                                                  built.source->files == files;
                                       });
        Remember(*root, same != m_built.end() ? same->source
                                              : std::make_shared<const PBuildSource>(
                                                    PBuildSource{name, groupBase, std::move(files)}));
    }
    return root;
}

void CPRenderObjectLoader::Remember(CPRenderObject& object, std::shared_ptr<const PBuildSource> source)
{
    object.SetOrigin(this);
    m_built.push_back({&object, std::move(source)});
}

void CPRenderObjectLoader::Forget(const CPRenderObject* object)
{
    std::erase_if(m_built, [object](const PBuiltObject& built) { return built.object == object; });
}

void CPRenderObjectLoader::Copied(const CPRenderObject& source, CPRenderObject& copy)
{
    const auto it = std::find_if(m_built.begin(), m_built.end(),
                                 [&source](const PBuiltObject& built) { return built.object == &source; });
    if (it != m_built.end())
        Remember(copy, it->source);
}

RefPtr<CPRenderObject> CPRenderObjectLoader::Rebuild(PBuildSource& source, std::string& error)
{
    const std::string path = std::string(kMeshFolder) + "\\" + source.name;
    CPFileReader definitionFile(path);
    if (!(error = LoadWhole(definitionFile, path, nullptr)).empty())
        return nullptr;
    const PRenderObjectDefinition definition = ParseRenderObjectDefinition(definitionFile.GetText());
    if (definition.geometry.empty())
    {
        error = path + ": the first line names no geometry file";
        return nullptr;
    }
    const std::string geometryPath = std::string(kMeshFolder) + "\\" + definition.geometry;
    CPFileReader geometryFile(geometryPath);
    if (!(error = LoadWhole(geometryFile, geometryPath, ParsesAsGeometry)).empty())
    {
        error += " (named by " + path + ")";
        return nullptr;
    }
    std::vector<std::string> files = FilesOfDefinition(path, geometryPath, definition);
    for (size_t i = 2; i < files.size(); ++i)
    {
        CPFileReader animationFile(files[i]);
        if (!(error = LoadWhole(animationFile, files[i], ParsesAsAnimation)).empty())
        {
            error += " (named by " + path + ")";
            return nullptr;
        }
    }
    RefPtr<CPRenderObject> root = BuildRenderObject(definition, geometryFile, source.groupBase);
    if (!root)
    {
        error = geometryPath + ": cut short or corrupt";
        return nullptr;
    }
    std::vector<std::string> reported;
    ReportMissingTextures(*root, definition, path, reported);
    source.files = std::move(files);
    return root;
}

PReloadResult CPRenderObjectLoader::ReloadFile(const std::string& path)
{
    PReloadResult result;
    std::vector<std::shared_ptr<const PBuildSource>> touched;
    for (const PBuiltObject& built : m_built)
        if (!built.object->IsPending() &&
            std::find(touched.begin(), touched.end(), built.source) == touched.end() &&
            std::any_of(built.source->files.begin(), built.source->files.end(),
                        [&path](const std::string& file) { return AsciiEqualsIgnoreCase(file, path); }))
            touched.push_back(built.source);
    if (touched.empty())
        return result;
    result.used = true;

    auto fail = [&result](const std::string& error)
    { result.error += (result.error.empty() ? "" : "; ") + error; };
    for (const std::shared_ptr<const PBuildSource>& source : touched)
    {
        auto rebuilt = std::make_shared<PBuildSource>(*source);
        std::string error;
        const RefPtr<CPRenderObject> fresh = Rebuild(*rebuilt, error);
        if (!fresh)
        {
            fail(error);
            continue;
        }
        // Every tree of the definition takes the new version, or none does.
        std::vector<RefPtr<CPRenderObject>> objects;
        for (const PBuiltObject& built : m_built)
            if (built.source == source && !built.object->IsPending())
                objects.emplace_back(built.object);
        if (!std::all_of(objects.begin(), objects.end(),
                         [&fresh](const RefPtr<CPRenderObject>& object)
                         { return object->HasPartsOf(*fresh); }))
        {
            fail("the parts of " + std::string(kMeshFolder) + "\\" + source->name +
                 " changed: restart the level to see them");
            continue;
        }
        for (const RefPtr<CPRenderObject>& object : objects)
        {
            const RefPtr<CPRenderObject> copy = MakeRef<CPRenderObject>(fresh->GetName());
            copy->CopyFrom(fresh);
            CopyCollisionAndParam(*fresh, *copy);
            object->TakeBuiltContents(*copy);
            UpdateTreeTransforms(*object);
        }
        for (PBuiltObject& built : m_built)
            if (built.source == source)
                built.source = rebuilt;
    }
    return result;
}

// The object names the file layer's line about the empty effect and texture names doesn't give.
void CPRenderObjectLoader::ReportNodesWithoutSection(const CPRenderObject& object,
                                                     const PRenderObjectDefinition& definition,
                                                     const std::string& path)
{
    if (object.GetVertexCount() > 0 && definition.sections.count(object.GetName()) == 0 &&
        m_nodesWithoutSection.insert(AsciiLowered(path) + "|" + object.GetName()).second)
        LogMessage(kLogFormat, "%s: node \"%s\" has no section [%s]; it is drawn with error.tga\n",
                   path.c_str(), object.GetName().c_str(), object.GetName().c_str());
    for (const RefPtr<CPRenderObject>& child : object.GetChildren())
        ReportNodesWithoutSection(*child, definition, path);
}

RefPtr<CPRenderObject> CPRenderObjectLoader::BuildRenderObject(const PRenderObjectDefinition& definition,
                                                               CPFileReader& geometry, int32_t groupBase)
{
    const PDefinitionSection noKeys;
    auto applyKeys = [&](const RefPtr<CPRenderObject>& object)
    {
        const auto it = definition.sections.find(object->GetName());
        ApplySection(*object, it == definition.sections.end() ? noKeys : it->second, groupBase);
    };
    PMatrixTable matrices;
    RefPtr<CPRenderObject> root = ReadGeometryFile(geometry, applyKeys, &matrices);
    if (!root)
        return nullptr;
    ApplyMatrixTable(*root, matrices);
    UpdateTreeTransforms(*root);
    return root;
}
