#pragma once
// The theme loader: every picture, rectangle, font size and colour of the SDK's
// interface comes from a theme, a folder of JSON skin descriptions (".ctd"),
// a "master" description and images. A packaged theme N is the zip
// "<bundle>/N.ambreltheme", unpacked into "<Documents>/ambrel_themes/N", whose
// single top-level folder (beside an optional "__MACOSX") is the theme's root.
// A name beginning "http://" is a remote base read over the network.
//
// Unpacking is confined: entries with absolute names, ".." parts or links are
// refused, the unpacked size is capped, and the package goes into a temporary
// folder that replaces the themes folder only when everything was written
// (the old folder is renamed aside and deleted on a background thread, which
// releaseSharedInstance waits for).
// Theme paths from skins and pages are confined to the theme's root as well.
// Main thread only.
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AmbrelSDK/Core/QVError.h"
#include "AmbrelSDK/ServerData/ServerData.h"
#include "AmbrelSDK/ServerData/ServerImage.h"

class QVUIDescription;

struct ThemeColor
{
    float r = 0, g = 0, b = 0, a = 1;
    bool operator==(const ThemeColor&) const = default;
};

struct ThemeRect
{
    float x = std::numeric_limits<float>::infinity();
    float y = std::numeric_limits<float>::infinity();
    float w = 0;
    float h = 0;
};

// Caps on what a package may unpack to.
constexpr uint64_t kThemeMaxUnpackedBytes = 256ull * 1024 * 1024;
constexpr int kThemeMaxEntries = 20000;

class QVTheming
{
public:
    static QVTheming& sharedInstance();
    static void releaseSharedInstance();

    std::optional<std::string> setCurrentTheme(const std::string& name);
    bool validateTheme(QVError& error);
    std::shared_ptr<ServerDataTree> getMasterDictionary();
    std::shared_ptr<ServerDataTree> getSkinDescription(const std::string& name, bool reportErrors = true);
    static const ServerDataTree* itemForId(const std::string& id, const ServerDataTree& skin);
    static bool itemIsStretchy(const ServerDataTree& skin);
    static ThemeRect dimensionsFromItem(const ServerDataTree& item);
    static ThemeColor uiColorFromString(const std::string& text);
    std::optional<ThemeColor> getMasterConfigShortcutColorFromId(const std::string& name);
    // An item's "color" or "bgcolor": a named colour of the master, else a colour string.
    std::optional<ThemeColor> colorForItemValue(const std::string& value);
    ThemeColor getMasterConfigTableBackgroundColour();
    ThemeColor getMasterConfigTableHeaderColour();
    ThemeColor getMasterConfigTableItemSeparatorColor();
    int getMasterConfigTableSeparatorStyle();
    int getMasterConfigTableHeaderHeight();
    int getMasterConfigScrollIndicatorStyle();

    std::shared_ptr<ServerImage> getImageFromPath(const std::string& path);
    std::shared_ptr<ServerImage> doGetImageFromPath(const std::string& path);
    static std::string at2xStringFromPath(const std::string& path);
    bool deviceIsDoubleResolution();
    // Null while the theme's root is unknown.
    std::optional<std::string> themeCapsString();
    std::string themeRootPath() const;
    std::optional<std::string> currentThemePath();
    bool isThemeAvailableLocally(const std::string& name);
    // filePath receives the package's path for the error report.
    bool unzipThemeToLocalStore(const std::string& name, QVError& error, std::string* filePath = nullptr);
    static void deleteFilesInFolder(const std::string& path);

    std::shared_ptr<QVUIDescription> uiDescriptionForElement(const ServerDataTree& element, const std::string& type);
    std::shared_ptr<QVUIDescription> uiDescriptionForTwoButtonDialog(const std::string& title, const std::string& body,
                                                                     const std::string& button1,
                                                                     const std::string& button2);
    std::shared_ptr<QVUIDescription> uiDescriptionForOneButtonDialog(const std::string& title, const std::string& body,
                                                                     const std::string& button1);
    std::shared_ptr<QVUIDescription> uiDescriptionForSplashDialog();
    std::shared_ptr<QVUIDescription> uiDescriptionForPopup(const std::string& title, const std::string& body);
    std::shared_ptr<QVUIDescription> uiDescriptionForFullScreenSplashAsLandscape(bool landscape);
    std::shared_ptr<QVUIDescription> uiDescriptionForNoConnection();
    static void addBackButttonBarToUiDescription(QVUIDescription* description);
    bool shouldAutorotateToInterfaceOrientationStockAnswer(int orientation);

    static std::shared_ptr<ServerImage> resizeImage(const ServerImage& image, int width, int height);
    static std::shared_ptr<ServerImage> resize2xImage(const ServerImage& image);
    // Writes a half-size copy of the "@2x" picture to the plain path, then removes the "@2x" file.
    void resizeThemeImage(const std::string& plainPath, const std::string& path2x);

    const std::optional<std::string>& _currentTheme() const { return m_CurrentTheme; }
    bool _currentThemeIsHttp() const { return m_CurrentThemeIsHttp; }

private:
    QVTheming();
    // The file below the root for a theme path; nothing when it would leave the root.
    std::optional<std::string> confinedPath(const std::string& relative);
    std::optional<std::string> readThemeText(const std::string& relative, std::string* where);
    std::optional<std::vector<uint8_t>> readThemeBytes(const std::string& relative);
    ThemeColor masterColor(const char* key);

    std::shared_ptr<ServerDataTree> m_MasterDictionary;
    std::optional<std::string> m_CurrentTheme;
    std::optional<std::string> m_CurrentThemePath;
    bool m_CurrentThemeIsHttp = false;
    int m_DeviceIsDoubleResolution = 0;
    std::map<std::string, std::shared_ptr<ServerDataTree>> m_SkinDescriptionCache;
    std::optional<std::string> m_ThemeCapsCache;
};
