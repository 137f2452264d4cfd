#pragma once
// A camera's image filters: post-processing steps (image-effect scripts on the
// camera's game object) kept in component order. While a camera has any, its
// scene goes into a temporary render texture from the pool; after the scene
// each filter reads the previous result and writes the next, the last one
// writing into the camera's target texture or the screen (null). Two pooled
// textures serve any number of filters. Main thread only.
#include <vector>

class Object;
class RenderTexture;
class Texture;
namespace Zorva
{
class Material;
}

struct ImageFilter
{
    Object* object = nullptr;
    // (object, source, destination: null for the screen)
    void (*render)(Object* object, RenderTexture* source, RenderTexture* destination) = nullptr;
    // The filter's place: its index among its game object's components (-1 when not found).
    int (*order)(Object* object) = nullptr;

    friend bool operator==(const ImageFilter& a, const ImageFilter& b)
    {
        return a.object == b.object && a.render == b.render && a.order == b.order;
    }
};

class ImageFilters
{
public:
    ImageFilters() = default;
    ~ImageFilters();
    ImageFilters(const ImageFilters&) = delete;
    ImageFilters& operator=(const ImageFilters&) = delete;

    // After the last entry whose order is not above the new one's (equal orders keep their
    // adding order), or at the front.
    void AddFilter(const ImageFilter& filter);
    void RemoveFilter(const ImageFilter& filter);
    bool HasFilters() const { return !m_Filters.empty(); }
    const std::vector<ImageFilter>& GetFilters() const { return m_Filters; }

    // Takes the texture the scene is drawn into; without render-texture support logs once
    // per process and leaves the camera drawing as if it had no filters.
    void Prepare();
    // Runs the chain into the final target (null: the screen) and gives the textures back.
    void DoRender(RenderTexture* finalTarget);
    RenderTexture* GetTemporaryTexture() const { return m_TemporaryTexture; }

    // A full-target quad with the material's pass (-1: every pass) into the destination.
    static void Blit(Texture* source, RenderTexture* destination, Zorva::Material* material, int pass);
    // A blit with the built-in copy shader; draws nothing when that shader is missing.
    static void BlitCopy(Texture* source, RenderTexture* destination);

private:
    std::vector<ImageFilter> m_Filters;
    RenderTexture* m_TemporaryTexture = nullptr;
};

// Render textures on and non-power-of-two render textures supported: what filters need.
bool ImageFiltersSupported();
