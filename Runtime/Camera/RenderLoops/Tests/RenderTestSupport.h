#pragma once
// Cameras, mesh filters and mesh renderers over the headless test device:
// the camera fixture plus a device, build and quality settings in their
// slots, shaders made from text, materials and meshes. Everything made here is
// destroyed at tear-down and the shader library is shut down, so every test
// starts from a default shader made for its own device.
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/GfxDevice/opengles/Tests/TestDevice.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Pass.h"

// One pass reading position, normal and the first UVs (three channels).
extern const char* const kThreeChannelShader;

class RenderTest : public CameraTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    Shader* NewShader(const std::string& text);
    Zorva::Material* NewMaterial(Shader* shader);
    // Vertices with normals and UVs; a strip when strip is set.
    Mesh& NewMesh(const std::vector<Vector3f>& vertices, const std::vector<UInt32>& indices, bool strip = false);
    // Vertices, plain normals and UVs, then the triangles (or a strip), into a made mesh.
    void FillMesh(Mesh& mesh, const std::vector<Vector3f>& vertices, const std::vector<UInt32>& indices,
                  bool strip = false);
    // A grid of count vertices in the xy plane (count a multiple of 4), as quads of two triangles.
    Mesh& NewQuadsMesh(int vertexCount);
    // A game object at the position with a filter of the mesh and a renderer of the material.
    MeshRenderer& NewMeshRenderer(const char* name, Mesh* mesh, Zorva::Material* material,
                                  const Vector3f& position = Vector3f(0, 0, 5));
    GfxDeviceStats& Stats() { return m_Device->GetFrameStats(); }
    // The first pass of the shader's first sub-shader.
    const Tintlore::Pass* FirstPass(Shader& shader);

    BuildSettings* m_BuildSettings = nullptr;
    QualitySettings* m_Quality = nullptr;
    GfxDeviceGLES* m_Device = nullptr;
    GLESCallRecorder m_Recorder;
    std::unique_ptr<GLESCapabilityProfile> m_Profile;
    std::vector<SInt32> m_Assets;
};
