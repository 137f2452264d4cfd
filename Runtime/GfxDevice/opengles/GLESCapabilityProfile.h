#pragma once
// A dispatch table that makes the current context report another device's
// strings, extensions and limits (glGetString, glGetIntegerv) while every other
// call reaches the target table. With it the capability probe fills the record
// of the device the engine was made for (two texture units, no vertex array
// objects, a PowerVR renderer) on a software renderer, so the device's paths
// for that record run and can be tested.
//
// Calls for features that the profile claims and the driver under it lacks are
// faked: compressed uploads in PVRTC formats and the multisample renderbuffer
// and resolve entry points are accepted and dropped (the recorder above the
// profile still counts them). One profile installed at a time.
#include <string>

#include "Runtime/GfxDevice/opengles/GLESDispatch.h"

struct GLESProfileDescription
{
    std::string renderer;
    std::string vendor;
    std::string version;
    std::string extensions;
    int maxTextureUnits;
    int maxTextureSize;
    int maxRenderbufferSize;
};

// The device the engine was made for: a PowerVR MBX-class renderer with OpenGL ES 1.1.
const GLESProfileDescription& GetPowerVRProfileDescription();

class GLESCapabilityProfile
{
public:
    explicit GLESCapabilityProfile(const GLESProfileDescription& description);
    ~GLESCapabilityProfile();
    GLESCapabilityProfile(const GLESCapabilityProfile&) = delete;
    GLESCapabilityProfile& operator=(const GLESCapabilityProfile&) = delete;

    // Routes gGL through the profile to the table installed before.
    void Begin();
    void End();

    // Faked calls dropped so far.
    int GetFakedCallCount() const { return m_FakedCalls; }

    // Entry points of the profile's table; not for callers.
    const GLESDispatch& Target() const { return *m_Target; }
    const GLESProfileDescription& Description() const { return m_Description; }
    void NoteFakedCall() { ++m_FakedCalls; }

private:
    GLESProfileDescription m_Description;
    const GLESDispatch* m_Target;
    GLESDispatch m_Table;
    bool m_Active;
    int m_FakedCalls;
};
