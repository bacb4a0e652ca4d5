#pragma once
// Render-object definitions (".rdf" files in "Data\Meshes"): the text that turns a geometry file into a tree
// of render objects with their materials, flags, scripts, vertex effects and animations.
//
// The first logical line names the geometry file: it is split at "=" and its second field is the file name,
// kept as written (`geometry = ship`). Every later line is a "[name]" section header or a `key = value` line
// split at "="; section names, keys and values are lower-cased, a key line before the first header is
// ignored, a repeated key replaces the earlier value and a repeated header reopens its section. Keys, applied
// to the object of the section's name (absent keys in brackets): effectfile (""), texturefile1 (""),
// texturefile2 (no second texture), type (0; the render group is type + the group base), visible (stays
// visible), param (""), collision (stays on), script (none), vertexeffect ("name params;..."),
// animation ("name,file;...").

#include "core/RefObject.h"
#include "core/Reload.h"
#include "scene/ObjectOrigin.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CPFileReader;
class CPRenderObject;

// Key -> value of one section.
using PDefinitionSection = std::unordered_map<std::string, std::string>;

struct PRenderObjectDefinition
{
    std::string geometry;                                         // as written; empty when absent
    std::unordered_map<std::string, PDefinitionSection> sections; // object name -> keys
};

// Reads a definition from its text (no file is touched).
PRenderObjectDefinition ParseRenderObjectDefinition(std::string_view text);

// The render-group base of the engine's own loads (level objects, the player, formation clones).
inline constexpr int32_t kEngineGroupBase = 10;

// Builds render objects from definition files. Created once at start-up.
//
// The loader knows the live trees it built, and their copies (CopyFrom), without holding them: a changed
// definition, or a geometry or animation file one names, is read again and shown by those trees in place
// (ReloadFile).
class CPRenderObjectLoader final : public IPObjectOrigin
{
public:
    static constexpr const char* kMeshFolder = "Data\\Meshes";
    // Loaded in place of a definition that can't be read.
    static constexpr const char* kFallbackName = "wrong.rdf";

    CPRenderObjectLoader();
    ~CPRenderObjectLoader();
    CPRenderObjectLoader(const CPRenderObjectLoader&) = delete;
    CPRenderObjectLoader& operator=(const CPRenderObjectLoader&) = delete;

    // Loads "Data\Meshes\<name>" and its geometry into a new tree; each object's render group is its "type"
    // plus `groupBase` (the engine's own loads pass kEngineGroupBase). A definition that can't be read is
    // logged and "wrong.rdf" is loaded in its place (once: when that fails too, the answer is none); a
    // geometry file that can't be read is logged and answers none. A node with vertices that has no section
    // is drawn with the default material (error.tga) and named on channel 1, once per definition and node
    // for the loader's life. The caller gets one counted reference on the root.
    RefPtr<CPRenderObject> LoadRenderObjectFile(const std::string& name, int32_t groupBase);

    // Builds the tree of a definition from a loaded geometry file (steps shared with the fuzz target): the
    // keys of each object, the named matrices, the world matrices. None when the geometry has no root node.
    static RefPtr<CPRenderObject> BuildRenderObject(const PRenderObjectDefinition& definition,
                                                    CPFileReader& geometry, int32_t groupBase);

    // `path` ("Data\Meshes\ship.geo") changed. When it is a definition, or a geometry or animation file a
    // definition names, of a live tree this loader built (compared ignoring the case of A-Z), the definition
    // is read again, and every such tree takes the new version with TakeBuiltContents: it keeps its place,
    // flags, script, activation and task. A file that can't be read whole (missing, cut short, corrupt)
    // leaves every tree as it was and is named in the error; so is a definition whose tree now has other
    // parts (the trees keep the old version until they are loaded again).
    PReloadResult ReloadFile(const std::string& path);
    // From now on the trees this loader builds are remembered for ReloadFile (korvane --watch); without it
    // the loader keeps no list and ReloadFile finds nothing of its own.
    void RememberTrees() { m_remembering = true; }
    // The live trees the loader knows, copies included.
    size_t CountBuiltObjects() const { return m_built.size(); }

    void Forget(const CPRenderObject* object) override;
    void Copied(const CPRenderObject& source, CPRenderObject& copy) override;

private:
    // What a tree was built from: the name and group base it was loaded with, and the game paths of the
    // files read for it.
    struct PBuildSource
    {
        std::string name;
        int32_t groupBase = 0;
        std::vector<std::string> files;
    };
    struct PBuiltObject
    {
        CPRenderObject* object;
        std::shared_ptr<const PBuildSource> source;
    };

    RefPtr<CPRenderObject> Load(const std::string& name, int32_t groupBase, bool mayFallBack);
    // Builds `source` again from its files, checking each is whole; none, with `error`, when one isn't.
    RefPtr<CPRenderObject> Rebuild(PBuildSource& source, std::string& error);
    void Remember(CPRenderObject& object, std::shared_ptr<const PBuildSource> source);
    void ReportNodesWithoutSection(const CPRenderObject& object, const PRenderObjectDefinition& definition,
                                   const std::string& path);

    // "<definition path>|<node>" of each node already named as having no section, lower-cased: a level
    // loads one definition for each of its objects.
    std::unordered_set<std::string> m_nodesWithoutSection;
    std::vector<PBuiltObject> m_built;
    bool m_remembering = false;
};

extern CPRenderObjectLoader* g_pRenderObjectLoader;
