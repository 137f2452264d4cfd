/*
 * Offers pictures as a grid of thumbnails and tells a delegate which one was picked, or that the
 * user cancelled. LoadPictures fills the list once, from the test picture or the profile's folder,
 * and counting, picking and building the view all go through it, so an index means the same
 * picture throughout. Taps do not call the delegate directly: they queue the call for after the
 * touch, and the destructor cancels what is still queued. PNG files are read whole, decoded, and
 * copied into pixels the picture owns.
 */
#include "Platform/PlatformImagePicker.h"

#include <algorithm>
#include <cairo.h>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Platform/DeviceProfile.h"
#include "Platform/PlatformControls.h"
#include "Platform/RunLoop.h"
#include "Platform/WholeFile.h"

namespace
{
std::shared_ptr<PlatformImage>& TestPicture()
{
    static std::shared_ptr<PlatformImage> picture;
    return picture;
}

const float kThumbnail = 75;
const float kGap = 4;

// A tapped thumbnail: picks its picture after the touch.
class PictureButton : public PlatformView
{
public:
    PictureButton(const PlatformRect& frame, std::shared_ptr<PlatformImage> picture,
                  std::function<void()> pick)
        : PlatformView(frame), m_Picture(std::move(picture)), m_Pick(std::move(pick))
    {
    }
    const char* GetClassName() const override { return "PickerPicture"; }
    void TouchesBegan(const std::vector<PlatformTouch*>&) override {}
    void TouchesEnded(const std::vector<PlatformTouch*>&) override { m_Pick(); }
    void DrawRect(cairo_t* context, const PlatformRect&) override
    {
        DrawImageInRect(context, m_Picture->Ref(), GetBounds());
    }

private:
    std::shared_ptr<PlatformImage> m_Picture;
    std::function<void()> m_Pick;
};
} // namespace

std::shared_ptr<PlatformImage> LoadPlatformImageFromPNGFile(const std::string& path, std::string* problem)
{
    // Read here, not opened by cairo: its open of a FIFO waits for a writer,
    // and it reads a file of any size.
    std::string bytes, reason;
    WholeFileRead read;
    read.maxBytes = kPersonalFileMaxBytes;
    if (!ReadEntireFile(path, bytes, reason, read))
    {
        if (problem != nullptr)
            *problem = reason;
        return nullptr;
    }
    // Its size is checked in the header before anything is allocated for it.
    cairo_surface_t* surface =
        CreateSurfaceFromPNGBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), problem);
    if (surface == nullptr)
        return nullptr;
    // Every picture as premultiplied ARGB.
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    // The decoded surface may have another pixel format; painting it onto an ARGB32 surface
    // converts it.
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* context = cairo_create(argb);
    cairo_set_source_surface(context, surface, 0, 0);
    // Replaces the target's pixels, alpha included, instead of blending over them.
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_paint(context);
    cairo_destroy(context);
    // Cairo must finish pending drawing before the pixels are read directly.
    cairo_surface_flush(argb);
    auto image = std::make_shared<PlatformImage>();
    image->width = width;
    image->height = height;
    // Widened before multiplying, so the pixel count is not computed in int.
    image->pixels.resize(size_t(width) * size_t(height));
    const unsigned char* data = cairo_image_surface_get_data(argb);
    // The stride is in bytes and may exceed width * 4, so rows are copied one by one into the
    // tightly packed pixels.
    const int stride = cairo_image_surface_get_stride(argb);
    for (int y = 0; y < height; ++y)
        std::copy_n(reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride)), width,
                    image->pixels.begin() + ptrdiff_t(y) * width);
    cairo_surface_destroy(argb);
    cairo_surface_destroy(surface);
    return image;
}

void SetImagePickerTestPicture(std::shared_ptr<PlatformImage> picture)
{
    // Affects pickers that have not loaded yet; one that has keeps the list it built.
    TestPicture() = std::move(picture);
}

PlatformImagePickerController::PlatformImagePickerController() = default;

PlatformImagePickerController::~PlatformImagePickerController()
{
    // Queued taps capture this picker, so they must not run once it is gone.
    CancelPerforms(this);
    m_Views.clear();
}

bool PlatformImagePickerController::IsSourceTypeAvailable(int sourceType)
{
    switch (sourceType)
    {
    case kPhotoLibrary:
    case kSavedPhotosAlbum:
        return true;
    case kCamera:
        // True unless the machine name starts with the prefix: "iPad1,1" has no camera, while
        // "iPad2,1" has one. The comma keeps "iPad11,1" from matching.
        return GetDeviceProfile().GetMachine().rfind("iPad1,", 0) != 0;
    default:
        return false;
    }
}

std::vector<std::string> PlatformImagePickerController::AvailableMediaTypesForSourceType(int sourceType)
{
    if (!IsSourceTypeAvailable(sourceType))
        return {};
    return {"public.image"};
}

void PlatformImagePickerController::LoadPictures()
{
    if (m_PicturesLoaded)
        return;
    // Set before reading, so an empty or unreadable folder is not tried again, and files added
    // later do not shift the indexes.
    m_PicturesLoaded = true;
    if (TestPicture())
    {
        m_Pictures.push_back(TestPicture());
        return;
    }
    const std::string folder = GetDeviceProfile().GetPicturesFolder();
    if (folder.empty())
        return;
    std::error_code error;
    std::vector<std::string> paths;
    // With the error code, a folder that cannot be opened gives an empty listing instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    {
        std::string extension = entry.path().extension().string();
        // Lower-cased so that ".PNG" counts as well.
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (extension == ".png")
            paths.push_back(entry.path().string());
    }
    // The listing comes in no fixed order. This one compares characters, so "10.png" comes before
    // "2.png".
    std::sort(paths.begin(), paths.end());
    // The reader decides what is a picture file: what the listing saw may
    // have been swapped since.
    for (const std::string& path : paths)
    {
        std::string problem;
        if (std::shared_ptr<PlatformImage> picture = LoadPlatformImageFromPNGFile(path, &problem))
            m_Pictures.push_back(std::move(picture));
        else
            fprintf(stderr, "The picture %s could not be read (%s); it is not offered.\n", path.c_str(),
                    problem.c_str());
    }
}

size_t PlatformImagePickerController::GetPictureCount()
{
    LoadPictures();
    return m_Pictures.size();
}

void PlatformImagePickerController::PickPictureAtIndex(size_t index)
{
    LoadPictures();
    if (index >= m_Pictures.size() || m_Delegate == nullptr)
        return;
    PlatformPickedMedia media;
    // Shares ownership, so the delegate can keep the picture after the picker is deleted.
    media.originalImage = m_Pictures[index];
    // Must stay the last step: the delegate may delete the picker, and no member may be touched
    // afterwards.
    m_Delegate->ImagePickerDidFinishPickingMedia(*this, media);
}

void PlatformImagePickerController::Cancel()
{
    if (m_Delegate != nullptr)
        m_Delegate->ImagePickerDidCancel(*this);
}

void PlatformImagePickerController::LoadView()
{
    // Must come before the grid, which makes one thumbnail for each loaded picture.
    LoadPictures();
    auto root = std::make_unique<PlatformView>(PlatformRect{0, 0, 320, 480});
    root->SetBackgroundColor({0.9f, 0.9f, 0.92f, 1});
    auto title = std::make_unique<PlatformLabel>(PlatformRect{0, 0, 320, 44});
    title->SetText(m_SourceType == kCamera ? "Camera" : "Photos");
    title->SetTextAlignment(kTextAlignmentCenter);
    title->SetFont(PlatformFont::BoldSystem(20));
    root->AddSubview(*title);
    auto cancel =
        std::make_unique<PlatformButton>(PlatformButton::kRoundedRect, PlatformRect{250, 7, 64, 30});
    cancel->SetTitle("Cancel");
    // After the touch, as the delegate may delete the picker.
    cancel->AddTarget(PlatformButton::kTouchUpInside,
                      [this] { PerformOnMainThreadWithoutWaiting(this, [this] { Cancel(); }); });
    root->AddSubview(*cancel);
    for (size_t i = 0; i < m_Pictures.size(); ++i)
    {
        // Four columns of 75 with gaps of 4 fill the 320 width. Picture 5 is in column 1, row 1: x
        // = 4 + 79 = 83 and y = 48 + 79 = 127, below the title bar of 44.
        const float x = kGap + float(i % 4) * (kThumbnail + kGap);
        const float y = 44 + kGap + float(i / 4) * (kThumbnail + kGap);
        auto thumbnail = std::make_unique<PictureButton>(
            PlatformRect{x, y, kThumbnail, kThumbnail}, m_Pictures[i],
            [this, i] { PerformOnMainThreadWithoutWaiting(this, [this, i] { PickPictureAtIndex(i); }); });
        root->AddSubview(*thumbnail);
        // The root gets its subviews by reference; m_Views owns them and keeps them alive while
        // they are shown.
        m_Views.push_back(std::move(thumbnail));
    }
    m_Views.push_back(std::move(title));
    m_Views.push_back(std::move(cancel));
    SetView(root.release());
}
