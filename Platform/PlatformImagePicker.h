#pragma once
// The platform's image picker. On this machine it offers the PNG pictures of
// the profile's pictures folder (ZORVA_PICTURES, sorted by file name; one that
// cannot be read is left out, with its reason on stderr), or the
// one picture a test handed in with SetImagePickerTestPicture; the user picks
// one (a tap on its thumbnail) or cancels ("Cancel"). Every source offers the
// same pictures; the camera is missing on a first-generation pad.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "Platform/PlatformDrawing.h"
#include "Platform/PlatformViews.h"

// An owned picture in the layout of PlatformImageRef.
struct PlatformImage
{
    int width = 0;
    int height = 0;
    double scale = 1.0;
    std::vector<uint32_t> pixels;
    PlatformImageRef Ref() const { return {pixels.data(), width, height, scale}; }
};

// A PNG file of a person's pictures, read through ReadEntireFile (a regular
// file of at most kPersonalFileMaxBytes); null when it cannot be read, with the
// reason in problem when given (the reader's, or "is not a PNG picture").
std::shared_ptr<PlatformImage> LoadPlatformImageFromPNGFile(const std::string& path,
                                                            std::string* problem = nullptr);

// The picture offered in place of the folder's (null: the folder's again).
void SetImagePickerTestPicture(std::shared_ptr<PlatformImage> picture);

class PlatformImagePickerController;

struct PlatformPickedMedia
{
    std::string mediaType = "public.image";
    std::shared_ptr<PlatformImage> originalImage;
    // The edited picture; this picker has no editor, so none.
    std::shared_ptr<PlatformImage> editedImage;
};

class PlatformImagePickerDelegate
{
public:
    virtual ~PlatformImagePickerDelegate() = default;
    virtual void ImagePickerDidFinishPickingMedia(PlatformImagePickerController& picker,
                                                  const PlatformPickedMedia& media) = 0;
    virtual void ImagePickerDidCancel(PlatformImagePickerController& picker) = 0;
};

class PlatformImagePickerController : public PlatformViewController
{
public:
    enum SourceType
    {
        kPhotoLibrary = 0,
        kCamera = 1,
        kSavedPhotosAlbum = 2,
    };

    PlatformImagePickerController();
    ~PlatformImagePickerController() override;

    static bool IsSourceTypeAvailable(int sourceType);
    // {"public.image"} for an available source, else none.
    static std::vector<std::string> AvailableMediaTypesForSourceType(int sourceType);

    int GetSourceType() const { return m_SourceType; }
    void SetSourceType(int sourceType) { m_SourceType = sourceType; }
    bool GetAllowsEditing() const { return m_AllowsEditing; }
    void SetAllowsEditing(bool allows) { m_AllowsEditing = allows; }
    const std::vector<std::string>& GetMediaTypes() const { return m_MediaTypes; }
    void SetMediaTypes(const std::vector<std::string>& types) { m_MediaTypes = types; }
    void SetDelegate(PlatformImagePickerDelegate* delegate) { m_Delegate = delegate; }

    // The pictures offered, read when the view loads (or on first ask).
    size_t GetPictureCount();
    // As the user's choices; the delegate is told at once. A pick outside the pictures does nothing.
    void PickPictureAtIndex(size_t index);
    void Cancel();
    bool ShouldAutorotateToInterfaceOrientation(int) override { return true; }

protected:
    void LoadView() override;

private:
    void LoadPictures();

    int m_SourceType = kPhotoLibrary;
    bool m_AllowsEditing = false;
    std::vector<std::string> m_MediaTypes{"public.image"};
    PlatformImagePickerDelegate* m_Delegate = nullptr;
    bool m_PicturesLoaded = false;
    std::vector<std::shared_ptr<PlatformImage>> m_Pictures;
    std::vector<std::unique_ptr<PlatformView>> m_Views;
};
