#pragma once
// The camera fixture with a level's render settings and halo manager in their
// slots, lights made on new game objects, and, for the tests that reach GL, the
// headless test device with its call recorder. The halo shader is the
// built-in one, read from the repository's shader text.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/TestDevice.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Tests/Support/CheckoutPaths.h"

inline std::string ReadRepositoryText(const char* path)
{
    std::ifstream file(std::string(ZorvaSourceDir()) + "/" + path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline Shader* NewShaderFromText(const std::string& text)
{
    auto* shader = static_cast<Shader*>(CreateObjectFromClassID(ClassID_Shader, 0, nullptr, kCreateObjectDefault));
    shader->Reset();
    shader->SetScriptText(text, false);
    return shader;
}

inline Shader* LoadHaloShader()
{
    return NewShaderFromText(ReadRepositoryText("Data/Shaders/Internal-Halo.shader"));
}

// The halo handles in the manager's order.
inline std::vector<int> Handles(const HaloManager& halos)
{
    std::vector<int> handles;
    for (const HaloEntry& entry : halos.GetHalos())
        handles.push_back(entry.handle);
    return handles;
}

inline void DestroyLiveObjectsOf(int classID)
{
    std::vector<SInt32> ids;
    FindObjectIDsOfClass(classID, &ids);
    for (SInt32 id : ids)
        if (Object* object = InstanceIDToObject(id))
            DestroyObject(object);
}

class LightTest : public CameraTest
{
protected:
    void SetUp() override
    {
        // The device first, as in the player: the class initialisation builds the built-in textures with it.
        if (m_WithDevice)
            m_Device = CreateTestDevice(nullptr, m_Recorder, m_Profile);
        CameraTest::SetUp();
        SetHaloShaderLookup(&LoadHaloShader);
        m_Settings = static_cast<RenderSettings*>(CreateDefaultGameManager(ClassID_RenderSettings));
        SetGameManager(kRenderSettings, m_Settings);
        m_Halos = static_cast<HaloManager*>(CreateDefaultGameManager(ClassID_HaloManager));
        SetGameManager(kHaloManager, m_Halos);
    }
    void TearDown() override
    {
        for (SInt32 instanceID : m_GameObjects)
            if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(instanceID)))
                DeleteGameObjectAndComponents(*gameObject);
        m_GameObjects.clear();
        SetGameManager(kHaloManager, nullptr);
        SetGameManager(kRenderSettings, nullptr);
        DestroyObject(m_Halos);
        DestroyObject(m_Settings);
        DestroyLiveObjectsOf(ClassID_Material);
        DestroyLiveObjectsOf(ClassID_Shader);
        SetHaloShaderLookup(nullptr);
        CameraTest::TearDown();
        if (m_Device != nullptr)
            DestroyTestDevice(m_Device, m_Recorder, m_Profile);
    }

    // A light of the type on a new active game object at the position, facing along the rotation's +z.
    Light& NewLight(const char* name, int type, const Vector3f& position = Vector3f(0, 0, 0),
                    const Quaternionf& rotation = Quaternionf::identity(), int layer = 0)
    {
        Zorva::GameObject& gameObject = NewGameObject(name);
        gameObject.SetLayer(layer);
        Transform& transform = Attach<Transform>(gameObject);
        transform.SetPositionAndRotation(position, rotation);
        Light& light = Attach<Light>(gameObject);
        light.SetType(type);
        return light;
    }

    bool m_WithDevice = false;
    RenderSettings* m_Settings = nullptr;
    HaloManager* m_Halos = nullptr;
    GLESCallRecorder m_Recorder;
    std::unique_ptr<GLESCapabilityProfile> m_Profile;
    GfxDeviceGLES* m_Device = nullptr;
};

// The same with the headless device made before the level's managers.
class LightDeviceTest : public LightTest
{
protected:
    void SetUp() override
    {
        m_WithDevice = true;
        LightTest::SetUp();
    }
};
