#pragma once
// AudioClip (class 83): one sound as stored in the data files: its encoded
// bytes (or a range of the streaming resource file), the kit's format and type
// numbers, a 3D flag, a hardware-decoding flag and a load mode (0 decode into
// memory, 1 keep compressed, 2 stream from the resource file).
//
// Loading turns the data into one kit sound through the audio manager; a clip
// whose sound is decoded or kept compressed frees its bytes afterwards (the
// kit holds its own copy) and reads them back from its file when the kit is
// set up again. Sources ask CreateChannel for a new paused channel each time
// they play; a software stream keeps one stream instance per concurrent play.
//
// Threads: LoadSound runs on the loading thread for clips read by an
// asynchronous load; everything else on the main thread.
#include <list>
#include <string>
#include <type_traits>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"

// What clips need of the audio sources, which install it when they start.
struct AudioClipSourceHooks
{
    // Stops the audio source that the channel's user data names, if any.
    void (*stopSourceOfChannel)(AudioKit::Channel channel) = nullptr;
};
AudioClipSourceHooks& GetAudioClipSourceHooks();

class AudioClip : public NamedObject
{
    REGISTER_DERIVED_CLASS(AudioClip, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioClip(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AudioClip() override;

    void AwakeAfterLoad(int mode) override;
    void AwakeOnLoadingThread() override;
    int GetMemorySize() const override { return GetRuntimeMemorySize(); }

    bool LoadSound();
    void ReloadSound();
    void ReleaseSound();
    AudioKit::Channel CreateChannel();

    UInt32 GetCreateMode() const;
    AudioKit::CreateSoundInfo FillCreateInfo() const;

    int GetFrequency() const { return m_Frequency; }
    int GetChannelCount() const { return m_Channels; }
    int GetBitsPerSample() const { return m_BitsPerSample; }
    int GetRuntimeMemorySize() const { return m_Stream == 1 ? int(m_AudioData.capacity()) : 0; }

    AudioKit::Sound* GetSound() const { return m_Sound; }
    const std::vector<UInt8>& GetAudioData() const { return m_AudioData; }
    const std::string& GetStreamFile() const { return m_StreamFile; }
    UInt32 GetStreamOffset() const { return m_StreamOffset; }
    UInt32 GetStreamSize() const { return m_StreamSize; }
    size_t GetStreamInstanceCount() const { return m_StreamInstances.size(); }

    // Set by the data tool and tests before the clip is written.
    void SetData(int format, int type, bool is3D, bool useHardware, int stream, std::vector<UInt8> data);

    SInt32 m_Format = 0;
    SInt32 m_Type = 0;
    bool m_3D = true;
    bool m_UseHardware = false;
    SInt32 m_Stream = 0;

private:
    struct StreamInstance
    {
        AudioKit::Sound* sound = nullptr;
        AudioKit::Channel channel;
    };

    AudioKit::Sound* CreateSound();
    AudioKit::Channel PlayStreamInstance();
    void ReadSoundInfo();
    // Reads "ri_size" and "ri_offset" when a resource image is active; false when the data is inline.
    bool ReadStreamedData(BinaryReadTransfer& transfer);

    std::vector<UInt8> m_AudioData;
    int m_Frequency = 0;
    int m_Channels = 0;
    int m_BitsPerSample = 0;
    AudioKit::Sound* m_Sound = nullptr;
    std::list<StreamInstance> m_StreamInstances;
    std::string m_StreamFile;
    UInt32 m_StreamOffset = 0;
    UInt32 m_StreamSize = 0;
};

template <class TransferFunction> void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Format, "m_Format", 16);
    transfer.Transfer(m_Type, "m_Type", 16);
    transfer.Transfer(m_3D, "m_3D", 16);
    transfer.Transfer(m_UseHardware, "m_UseHardware", 16);
    transfer.Align();
    transfer.Transfer(m_Stream, "m_Stream", 16);
    if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
    {
        if (m_Stream == 2)
            transfer.SetActiveResourceImage(kStreamingResourceImage);
        if (ReadStreamedData(transfer))
            return;
        m_StreamFile.clear();
        m_StreamOffset = 0;
        m_StreamSize = 0;
    }
    transfer.Transfer(m_AudioData, "m_AudioData");
    transfer.Align();
}
