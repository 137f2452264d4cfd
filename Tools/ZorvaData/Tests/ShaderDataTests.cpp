// The shipped shaders: the built-in resources and "mainData" built from the
// repository's descriptions and Tintlore texts, loaded through the persistent
// manager, found by name and drawable on this device.
#include <gtest/gtest.h>

#include <fstream>

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Graphics/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/CheckoutPaths.h"
#include "Tools/ZorvaData/DataBuilder.h"

using nlohmann::json;

namespace
{
// The built-in skin is a script object, which needs the script runtime: the
// shapes and shaders checked here are built without it.
nlohmann::json ShaderDescriptionWithoutScripts(nlohmann::json description)
{
    for (nlohmann::json& file : description["files"])
    {
        nlohmann::json kept = nlohmann::json::array();
        for (const nlohmann::json& object : file["objects"])
            if (object.value("class", "") != "MonoBehaviour" && object.value("class", "") != "MonoScript")
                kept.push_back(object);
        file["objects"] = kept;
    }
    return description;
}

class ShaderDataTest : public ShaderAssetTest
{
protected:
    void SetUp() override
    {
        ShaderAssetTest::SetUp();
        char pattern[] = "/tmp/zorva-shaderdata-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        // Shader texts are named relative to the repository.
        SetCurrentDirectory(ZorvaSourceDir());
        for (const char* description :
             {"Data/Descriptions/builtinResources.json", "Data/Descriptions/mainData.json"})
        {
            std::ifstream input(std::string(ZorvaSourceDir()) + "/" + description);
            std::string error;
            ASSERT_TRUE(BuildDataFiles(ShaderDescriptionWithoutScripts(json::parse(input)), m_Folder, error)) << description << ": " << error;
        }
    }
    void TearDown() override
    {
        SetCurrentDirectory("");
        DeleteFileOrDirectory(m_Folder);
        ShaderAssetTest::TearDown();
    }

    std::string m_Folder;
};

TEST_F(ShaderDataTest, EveryMappedShaderLoadsAndAllButTheCubeSkyboxDrawHere)
{
    {
        PathNamePersistentManager manager(2);
        manager.SetPathRemap(PersistentManager::kBuiltinResourcesPath, m_Folder + "/zorva default resources");
        SetCurrentDirectory(m_Folder);
        ScriptMapper* mapper = dynamic_zorva_cast<ScriptMapper>(
            PPtr<Object>::FromInstanceID(
                manager.GetInstanceIDFromPathAndFileID("mainData", kScriptMapper + 1))
                .Resolve());
        ASSERT_NE(nullptr, mapper);
        SetGameManager(kScriptMapper, mapper);

        const NameToObjectMap::ObjectToName& entries = mapper->GetShaders().GetObjectToName();
        EXPECT_EQ(59u, entries.size()); // the game's three sprite shaders included
        for (const auto& [reference, name] : entries)
        {
            Shader* shader = mapper->FindShader(name);
            ASSERT_NE(nullptr, shader) << name;
            EXPECT_EQ(name, shader->GetName());
            EXPECT_EQ(15, shader->GetFlagBits()) << name; // objects of the built-in resources
            EXPECT_EQ(name != "skybox cubed", shader->IsSupported()) << name;
        }
        Shader* specular = mapper->FindShader(" Glossy");
        ASSERT_NE(nullptr, specular);
        EXPECT_STREQ("Specular", specular->GetName());
        EXPECT_EQ(3000, Zorva::Material::CreateMaterial(*mapper->FindShader("Transparent/Bumped Diffuse"), 0)
                            ->GetRenderQueue());

        // A renderer's material when it has none: a copy of the built-in default material.
        GetBuiltinResourceManager().Initialize();
        // Any object stands for the renderer: the material records its owner's instance ID only.
        Object* renderer = CreateObjectFromClassID(ClassID_MeshRenderer, 0, nullptr, kCreateObjectDefault);
        m_Objects.push_back(renderer->GetInstanceID());
        Zorva::Material* instance = Zorva::Material::InstantiateForRenderer(nullptr, renderer, false);
        ASSERT_NE(nullptr, instance);
        EXPECT_STREQ("Default-Diffuse (Instance)", instance->GetName());
        EXPECT_STREQ("Diffuse", instance->GetShader()->GetName());
        EXPECT_EQ(1u, instance->GetSavedProperties().m_Colors.size());

        // Loaded objects go before the manager that loaded them.
        for (int classID : {ClassID_Material, ClassID_ScriptMapper, ClassID_Shader})
            DestroyLiveObjectsOfClass(classID);
    }
    GetBuiltinResourceManager().Initialize();
}
} // namespace
