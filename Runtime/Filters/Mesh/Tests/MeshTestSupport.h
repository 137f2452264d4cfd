/*
 * Gives mesh tests a fixture that builds meshes and message receivers and destroys them again.
 * SetUp routes three mesh messages to RecordMeshMessage, which appends them to the receiving
 * recorder. NewMesh and NewUser enter what they create in m_Objects, and TearDown empties that
 * list before the object model goes down, so the list's order is the order of destruction.
 */
#pragma once
// Meshes made as scripts make them, inside the object model of the engine's
// start-up; mesh users are TestRecorders that record the mesh messages.
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Tests/Support/LogCapture.h"

// The cast is unchecked and holds because SetUp registers this function for ClassID_TestRecorder
// alone. The message is stored before onMessage runs, and the handler is given the local copy,
// which stays valid even if it changes recorder.messages.
inline void RecordMeshMessage(Object* receiver, int messageID, const MessageData& data)
{
    TestRecorder& recorder = *static_cast<TestRecorder*>(receiver);
    ReceivedMessage message{messageID, data, false};
    recorder.messages.push_back(message);
    if (recorder.onMessage)
        recorder.onMessage(recorder, message);
}

class MeshTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        SetUpObjectModel(
            []
            {
                RegisterMessageCallback(ClassID_TestRecorder, kDidModifyMesh, &RecordMeshMessage);
                RegisterMessageCallback(ClassID_TestRecorder, kDidModifyMeshBounds, &RecordMeshMessage);
                RegisterMessageCallback(ClassID_TestRecorder, kDidModifyMeshDelete, &RecordMeshMessage);
            });
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObject(object);
        m_Objects.clear();
        ObjectModelTest::TearDown();
    }

    // The fixture owns the mesh: a test that destroyed it would leave a stale pointer for TearDown
    // to destroy again.
    Mesh& NewMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectFromClassID(ClassID_Mesh, 0, nullptr, kCreateObjectDefault));
        mesh->Reset();
        mesh->AwakeAfterLoad(4);
        m_Objects.push_back(mesh);
        return *mesh;
    }
    // A mesh the test destroys itself.
    Mesh* NewLooseMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectFromClassID(ClassID_Mesh, 0, nullptr, kCreateObjectDefault));
        mesh->Reset();
        mesh->AwakeAfterLoad(4);
        return mesh;
    }
    TestRecorder& NewUser()
    {
        TestRecorder* user =
            static_cast<TestRecorder*>(CreateObjectFromClassID(ClassID_TestRecorder, 0, nullptr, kCreateObjectDefault));
        // Inserted in front so that users go before meshes: a mesh, a user and a second mesh are
        // destroyed as user, mesh, mesh.
        m_Objects.insert(m_Objects.begin(), user);
        return *user;
    }

    // Lays the points out 100 to a row, so no two coincide: point 250 is at (50, 2, 0).
    static std::vector<Vector3f> Grid(int count)
    {
        std::vector<Vector3f> vertices;
        for (int i = 0; i < count; ++i)
            vertices.push_back(Vector3f(float(i % 100), float(i / 100), 0));
        return vertices;
    }
    static void SetVertexCount(Mesh& mesh, int count)
    {
        std::vector<Vector3f> vertices = Grid(count);
        // A failed ASSERT_TRUE returns from this helper only; the calling test carries on.
        ASSERT_TRUE(mesh.SetVertices(vertices.data(), count));
    }
    static std::vector<UInt32> Triangles(const Mesh& mesh, int subMesh)
    {
        std::vector<UInt32> out;
        mesh.GetTriangles(out, subMesh);
        return out;
    }

    LogCapture m_Log;
    std::vector<Object*> m_Objects;
};
