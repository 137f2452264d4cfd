// zorva-player: the engine's player, run by the device shell.
//
//   zorva-player --data <folder> [--headless] [--frames N] [--frame-time <seconds>] [--trace]
//                [--keep <name>] [--load-level <name or index> --at-frame K]
//                [--screenshot <file.png>] [--replay <file>] [--device-orientation 0..6]
//                [--acceleration <x>,<y>,<z> | none] [--screen <w>x<h>[@<scale>]]
//                [--system-version <version>] [--print-input] [--pixels x,y[;x,y...]] [--verbose]
//                [--audio-out <file.wav> [--audio-rate <Hz>]]
//                [--launch-url <url>] [--launch-push <file.json>] [--dump-ui <frame>[-<last>]]
//                [--network-server <host>:<port> | --network-connect <host>:<port>]
//                [--set-pref <frame>:<key>=<text>] [--settle-network [--settle-timeout <seconds>]]
//                [--time-frames F-L] [--log-counts]
//
// The folder is the application's "Data" folder ("mainData", the level files,
// "sharedassets<n>.assets", the script assemblies in "Managed"); the folder
// above it is the application bundle, where the built-in resources are looked
// for. The player shows a window when a display exists (DISPLAY or
// WAYLAND_DISPLAY) unless --headless is given; headless it renders into an
// off-screen surface. Frames come at 30 a second, or back to back on a fixed
// clock with --frame-time (each frame exactly that long). While the player is
// paused (the SDK's interface is open) its frames still tick: the options'
// frame numbers count those ticks too.
//
//   --frames N          quit after N frames, as a script's quit would: the
//                       clean-up runs and the process exits with status 0
//   --trace             prints every step of every frame
//   --keep <name>       marks a game object of the first level to survive level loads
//   --load-level L --at-frame K   loads a level before frame K, as a script would
//                       (K at most --frames, as every frame the options name)
//   --screenshot <file> writes the last frame presented before the quit of
//                       --frames N (frame N - 1, or while paused the last frame
//                       with the interface over the kept game frame) as an RGB
//                       PNG of the surface's size; needs --frames 2 or more
//   --replay <file>     touches, accelerometer readings and device orientations
//                       by frame (format in Platform/InputReplay.h); the first
//                       frames are drawn during start-up, so events of those
//                       frames arrive before the first frame after it
//   --random-seed N     seeds the scripts' Random before the first frame, so runs repeat
//   --print-input       prints, before each frame, the touches and the emulated
//                       mouse that the frame's scripts will see, and the fingers
//                       down in the game's touch table
//   --dump-ui <frame>   prints, before that frame ("ui frame <n>"), the application
//                       window's view tree; <first>-<last> before each of those
//                       frames; may be repeated
//   --set-pref <frame>:<key>=<text>  before that frame sets the player preference
//                       <key> to <text>, as a script's PlayerPrefs.SetString
//                       would, also while the player is paused; may be repeated
//   --device-orientation  the device's physical orientation at start (default 1, portrait)
//   --acceleration      what the accelerometer reads, in g (default 0,0,-1); none: no readings
//   --screen            the main screen in points, portrait, and its scale (default 320x480@1)
//   --system-version    the device's system version (default 4.3; below 3.1 a
//                       pacing thread drives the frames instead of the display link)
//   --pixels x,y;...    at the quit prints "pixel x,y: r g b" for each point of the
//                       last presented frame (frame N - 1; screen pixels, origin
//                       bottom left; "pixel x,y: unreadable" for a point outside
//                       the frame); needs --frames 2 or more
//   --pixels-at K       reads the points of the --pixels options before it (and
//                       after an earlier --pixels-at; none between two: the same
//                       points again) at frame K instead, printed at the quit all
//                       the same; K below N. With several such groups each group's
//                       lines follow a line "pixels of frame K" (K 0: the last
//                       presented frame) and read "pixel x,y of frame K: r g b",
//                       so one run reads several frames
//   --time-frames F-L   prints "timing frames F-L" once frame F is done, and
//                       "frames F-L: <n> us" once frame L is done: the wall time
//                       from the end of frame F to the end of frame L (L at most
//                       --frames); then
//                       "frames F-L on the main thread: <n> us CPU, <k> allocations":
//                       the main thread's own processor time (its other threads'
//                       not counted) and the heap allocations it made meanwhile,
//                       counted when the allocation counter of Benchmarks/ is
//                       preloaded ("allocations not counted" otherwise)
//   --log-counts        prints at the quit "logged: <e> errors, <x> exceptions,
//                       <a> asserts, <w> warnings": what the log holds of each
//   --audio-out <file>  mixes the sound offline into a 16-bit stereo WAV file,
//                       as many samples each frame as the frame lasted
//   --audio-rate <Hz>   the offline output's rate, 8000 to 192000 (default 44100)
//   --launch-url <url>  the application is started by opening the URL
//   --launch-push <file>  the application is started by the remote notification
//                       whose payload (JSON) the file holds
//   --network-server <host>:<port>  before the first frame, starts the network
//                       manager as a server bound to host on port (0: the
//                       system picks) and prints "network server listening on
//                       <host>:<port>"
//   --network-connect <host>:<port>  before the first frame, connects the
//                       network manager as a client to that server
//   --settle-network    after each frame waits until the URL connections
//                       running then, and those their answers start, have
//                       finished, and delivers their answers: on the fixed
//                       clock a run then sees the service's answers at the
//                       same frames however busy the machine is. A connection
//                       that does not move (no byte either way) for the settle
//                       timeout is said once and not waited for again
//   --settle-timeout <seconds>  that time (default 10)
//   --verbose           also prints what is for debugging the engine: the GL
//                       extension list and the shell's addresses
//   --help, -h          prints the usage
//
// The publisher SDK's bridge takes over the launch when the SDK settings file
// exists (ZORVA_AMBREL_SETTINGS, or Library/AmbrelSettings.json under the home folder).
//
// At the end of a run (--frames, a script's quit or the closed window) the player prints
// "quit after N frames", how many frames it presented and the --log-counts line;
// a run that ends before the frames its --pixels, --time-frames, --dump-ui or
// --screenshot name says what it missed and exits with status 1.
// A failed start-up prints its line and exits with status 1, as does a screenshot
// or an --audio-out file that could not be written; bad options (and --replay or
// --launch-push files that cannot be read) exit with 2. Relative output paths
// count from the folder the player is started in.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AmbrelSDK/Core/QVSettings.h"
#include "AmbrelSDK/ZorvaResources/AppController+Ambrel.h"
#include "Classes/AppController.h"
#include "Classes/RegisterMonoModules.h"
#include "Classes/ShellState.h"
#include "Classes/iPhoneGlesSupport.h"
#include "Classes/iPhonePlayerInit.h"
#include "Platform/Application.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/DeviceOrientation.h"
#include "Platform/GLContext.h"
#include "Platform/InputReplay.h"
#include "Platform/PlatformOverlay.h"
#include "Platform/URLConnection.h"
#include "Platform/WholeFile.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/DeviceInput/InputManager.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLevelLoading.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/HeapSettings.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Export/ScriptingRandom.h"

namespace
{
struct Options
{
    std::string dataFolder;
    bool headless = false;
    int frames = -1;
    double frameTime = 0.0; // 0: the real clock
    bool trace = false;
    std::vector<std::string> keep;
    std::string loadLevel;
    int loadAtFrame = -1;
    std::string screenshot;
    std::string replay;
    int deviceOrientation = 1;
    bool hasAccelerometer = true;
    float acceleration[3] = {0.0f, 0.0f, -1.0f};
    int screenWidth = 320;
    int screenHeight = 480;
    float screenScale = 1.0f;
    std::string systemVersion = "4.3";
    std::string audioOut;
    int audioRate = 0;
    bool printInput = false;
    bool settleNetwork = false;
    double settleTimeout = 0.0; // 0: the default
    struct PixelGroup
    {
        std::vector<std::pair<int, int>> points;
        int frame = 0; // 0: the last presented one
        bool framed = false; // its --pixels-at came
        std::vector<std::string> lines;
    };
    // --pixels points by the frame that reads them.
    std::vector<PixelGroup> pixelGroups;
    // --time-frames: empty, or one range of frames.
    std::vector<std::pair<int, int>> timedFrames;
    bool verbose = false;
    bool logCounts = false;
    bool help = false;
    std::string launchURL;
    std::string launchPush;
    std::string networkServerHost;
    std::string networkConnectHost;
    int networkPort = -1;
    std::vector<std::pair<int, int>> dumpUIFrames; // first and last frame of each --dump-ui
    long long randomSeed = -1; // -1: the script runtime's own seed
    struct PrefWrite
    {
        int frame = 0;
        std::string key, text;
    };
    std::vector<PrefWrite> prefWrites;
};

Options gOptions;

const char* const kUsage =
    "usage: zorva-player --data <folder> [--headless] [--frames N] [--frame-time <seconds>] [--trace]\n"
    "                    [--keep <name>] [--load-level <name or index> --at-frame K]\n"
    "                    [--screenshot <file.png>] [--replay <file>] [--device-orientation 0..6]\n"
    "                    [--acceleration <x>,<y>,<z> | none] [--screen <w>x<h>[@<scale>]]\n"
    "                    [--system-version <version>] [--print-input] [--pixels x,y[;x,y...] [--pixels-at K]]\n"
    "                    [--random-seed N] [--time-frames <first>-<last>]\n"
    "                    [--verbose] [--audio-out <file.wav> [--audio-rate <Hz>]] [--help]\n"
    "                    [--dump-ui <frame>[-<last>]]\n"
    "                    [--network-server <host>:<port> | --network-connect <host>:<port>]\n"
    "                    [--set-pref <frame>:<key>=<text>] [--settle-network [--settle-timeout <seconds>]]\n"
    "                    [--log-counts]\n";

int BadOptions(const std::string& problem)
{
    fprintf(stderr, "zorva-player: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

bool ParseInt(const char* text, int& value, int minimum = 0, int maximum = INT_MAX)
{
    char* end = nullptr;
    const long parsed = strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < minimum || parsed > maximum)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

bool ParseAcceleration(const char* text, Options& options)
{
    if (strcmp(text, "none") == 0)
    {
        options.hasAccelerometer = false;
        return true;
    }
    float* a = options.acceleration;
    char extra = 0;
    // As a replay's readings: "nan" and "inf" read as numbers, and are no reading.
    return sscanf(text, "%f,%f,%f%c", &a[0], &a[1], &a[2], &extra) == 3 && std::isfinite(a[0]) &&
           std::isfinite(a[1]) && std::isfinite(a[2]);
}

// The text before the separator and after it; false without one.
bool SplitAt(const std::string& text, char separator, std::string& before, std::string& after)
{
    const size_t at = text.find(separator);
    if (at == std::string::npos)
        return false;
    before = text.substr(0, at);
    after = text.substr(at + 1);
    return true;
}

// The sides are read whole (sscanf's %d wraps a longer number round to
// another side without a word).
bool ParseScreen(const char* text, Options& options)
{
    std::string sides = text, width, height, scale = "1";
    const size_t at = sides.find('@');
    if (at != std::string::npos)
    {
        scale = sides.substr(at + 1);
        sides.resize(at);
    }
    char* end = nullptr;
    const float factor = strtof(scale.c_str(), &end);
    if (end == scale.c_str() || *end != '\0' || !(factor >= 1.0f && factor <= 4.0f) ||
        !SplitAt(sides, 'x', width, height) || !ParseInt(width.c_str(), options.screenWidth, 1, 8192) ||
        !ParseInt(height.c_str(), options.screenHeight, 1, 8192))
        return false;
    options.screenScale = factor;
    return true;
}

// The points join the group that no --pixels-at has closed yet.
bool ParsePixels(const char* text, Options& options)
{
    if (options.pixelGroups.empty() || options.pixelGroups.back().framed)
        options.pixelGroups.emplace_back();
    std::vector<std::pair<int, int>>& points = options.pixelGroups.back().points;
    std::string list = text;
    size_t start = 0;
    while (start <= list.size())
    {
        const size_t end = std::min(list.find(';', start), list.size());
        // Each coordinate read whole: sscanf's %d would wrap 4294967296 round to 0.
        int x = 0, y = 0;
        std::string first, second;
        if (!SplitAt(list.substr(start, end - start), ',', first, second) || !ParseInt(first.c_str(), x) ||
            !ParseInt(second.c_str(), y))
            return false;
        points.emplace_back(x, y);
        start = end + 1;
    }
    return true;
}

// With --verbose in a window: where the window stands on the screen, so a
// run can tell that it opened where a person sees all of it.
void PrintWindowPlacement()
{
    WindowPlacement window, area;
    const GLWindow* shellWindow = GetShellWindow();
    if (!gOptions.verbose || shellWindow == nullptr || !shellWindow->GetPlacement(window, area))
        return;
    printf("window: %dx%d at %d,%d in the screen's %dx%d at %d,%d\n", window.width, window.height, window.x,
           window.y, area.width, area.height, area.x, area.y);
}


// --pixels-at closes the open group of points at its frame.
bool ParsePixelsFrame(const char* text, Options& options)
{
    int frame = 0;
    if (!ParseInt(text, frame, 1))
        return false;
    // A frame without points of its own reads the points of the group before
    // it at that frame too (none before: refused with the other checks).
    if (options.pixelGroups.empty())
        options.pixelGroups.emplace_back();
    else if (options.pixelGroups.back().framed)
    {
        Options::PixelGroup again;
        again.points = options.pixelGroups.back().points;
        options.pixelGroups.push_back(again);
    }
    options.pixelGroups.back().frame = frame;
    options.pixelGroups.back().framed = true;
    return true;
}

// The frame just rendered, which the next step presents: read before it can change.
void ReadPixelsOfFrame(int tick)
{
    for (Options::PixelGroup& group : gOptions.pixelGroups)
    {
        if (tick != (group.frame > 0 ? group.frame : gOptions.frames - 1))
            continue;
        group.lines.clear();
        // Of several groups, each line names its frame too.
        const std::string of =
            gOptions.pixelGroups.size() > 1 ? FormatString(" of frame %d", tick) : std::string();
        for (const auto& [x, y] : group.points)
        {
            UInt8 rgba[4] = {};
            if (gGfxDevice == nullptr || !gGfxDevice->ReadPixels(x, y, 1, 1, rgba))
                group.lines.push_back(FormatString("pixel %d,%d%s: unreadable", x, y, of.c_str()));
            else
                group.lines.push_back(
                    FormatString("pixel %d,%d%s: %d %d %d", x, y, of.c_str(), rgba[0], rgba[1], rgba[2]));
        }
    }
}

void PrintPixelLines()
{
    for (const Options::PixelGroup& group : gOptions.pixelGroups)
    {
        if (gOptions.pixelGroups.size() > 1)
            printf("pixels of frame %d\n", group.frame);
        for (const std::string& line : group.lines)
            printf("%s\n", line.c_str());
    }
}

// "<frame>" or "<first>-<last>" (first not after last), frames of 1 or more.
bool ParseFrameRange(const char* text, std::vector<std::pair<int, int>>& ranges)
{
    const char* dash = std::strchr(text, '-');
    int first = 0, last = 0;
    if (dash == nullptr)
    {
        if (!ParseInt(text, first, 1))
            return false;
        last = first;
    }
    else if (!ParseInt(std::string(text, dash).c_str(), first, 1) || !ParseInt(dash + 1, last, 1) ||
             last < first)
        return false;
    ranges.emplace_back(first, last);
    return true;
}

// "<frame>:<key>=<text>" with a frame of 1 or more and a key that is not empty.
bool ParsePrefWrite(const char* text, Options& options)
{
    const char* colon = std::strchr(text, ':');
    const char* equals = colon != nullptr ? std::strchr(colon, '=') : nullptr;
    Options::PrefWrite write;
    if (equals == nullptr || equals == colon + 1 || !ParseInt(std::string(text, colon).c_str(), write.frame, 1))
        return false;
    write.key.assign(colon + 1, equals);
    write.text = equals + 1;
    options.prefWrites.push_back(write);
    return true;
}

// "<host>:<port>" with a port of 0 to 65535.
bool ParseHostAndPort(const char* text, std::string& host, int& port)
{
    const char* colon = std::strrchr(text, ':');
    if (colon == nullptr || colon == text)
        return false;
    host.assign(text, colon);
    return ParseInt(colon + 1, port, 0, 65535);
}

// Starts the network manager as the options ask; false (with the reason
// printed) when it cannot.
bool StartNetwork()
{
    NetworkManager* network = GetNetworkManagerPtr();
    if (gOptions.networkServerHost.empty() && gOptions.networkConnectHost.empty())
        return true;
    if (network == nullptr)
    {
        fprintf(stderr, "zorva-player: there is no network manager\n");
        return false;
    }
    if (!gOptions.networkServerHost.empty())
    {
        if (!network->InitializeServer(32, gOptions.networkServerHost.c_str(), static_cast<UInt16>(gOptions.networkPort)))
        {
            fprintf(stderr, "zorva-player: the network server cannot start on %s:%d\n",
                    gOptions.networkServerHost.c_str(), gOptions.networkPort);
            return false;
        }
        printf("network server listening on %s:%u\n", gOptions.networkServerHost.c_str(),
               static_cast<unsigned>(network->GetOwnAddress().port));
        fflush(stdout);
        return true;
    }
    if (network->Connect(gOptions.networkConnectHost.c_str(), static_cast<UInt16>(gOptions.networkPort), "") != 0)
    {
        fprintf(stderr, "zorva-player: cannot connect to %s:%d\n", gOptions.networkConnectHost.c_str(),
                gOptions.networkPort);
        return false;
    }
    return true;
}

// False with the problem, naming the option and the value, when the options cannot be played.
bool ParseOptions(int argc, char** argv, Options& options, std::string& problem)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h")
        {
            options.help = true;
            return true;
        }
        if (option == "--headless")
        {
            options.headless = true;
            continue;
        }
        if (option == "--trace")
        {
            options.trace = true;
            continue;
        }
        if (option == "--print-input")
        {
            options.printInput = true;
            continue;
        }
        if (option == "--settle-network")
        {
            options.settleNetwork = true;
            continue;
        }
        if (option == "--verbose")
        {
            options.verbose = true;
            continue;
        }
        if (option == "--log-counts")
        {
            options.logCounts = true;
            continue;
        }
        static const char* const kWithValue[] = {"--data",   "--frames",       "--frame-time", "--keep",
                                                 "--load-level", "--at-frame", "--screenshot", "--replay",
                                                 "--device-orientation", "--acceleration", "--screen",
                                                 "--system-version", "--pixels", "--pixels-at", "--audio-out", "--audio-rate",
                                                 "--launch-url", "--launch-push", "--network-server",
                                                 "--network-connect", "--dump-ui", "--random-seed", "--time-frames",
                                                 "--set-pref", "--settle-timeout"};
        if (std::find_if(std::begin(kWithValue), std::end(kWithValue),
                         [&](const char* known) { return option == known; }) == std::end(kWithValue))
        {
            problem = "unknown option '" + option + "'";
            return false;
        }
        if (i + 1 >= argc)
        {
            problem = option + " needs a value";
            return false;
        }
        const char* value = argv[++i];
        bool valid = true;
        const char* expected = "";
        if (option == "--data")
            options.dataFolder = value;
        else if (option == "--frames")
            valid = ParseInt(value, options.frames, 1), expected = "a whole number of 1 or more";
        else if (option == "--frame-time")
        {
            char* end = nullptr;
            options.frameTime = strtod(value, &end);
            valid = end != value && *end == '\0' && options.frameTime > 0.0 && options.frameTime < 10.0;
            expected = "seconds above 0 and below 10";
        }
        else if (option == "--keep")
            options.keep.push_back(value);
        else if (option == "--load-level")
            options.loadLevel = value;
        else if (option == "--at-frame")
            valid = ParseInt(value, options.loadAtFrame, 1), expected = "a whole number of 1 or more";
        else if (option == "--screenshot")
            options.screenshot = value;
        else if (option == "--dump-ui")
            valid = ParseFrameRange(value, options.dumpUIFrames), expected = "<frame> or <first>-<last>, frames 1 or more";
        else if (option == "--replay")
            options.replay = value;
        else if (option == "--device-orientation")
            valid = ParseInt(value, options.deviceOrientation, 0, 6), expected = "a whole number from 0 to 6";
        else if (option == "--acceleration")
            valid = ParseAcceleration(value, options), expected = "<x>,<y>,<z> or none";
        else if (option == "--screen")
            valid = ParseScreen(value, options), expected = "<w>x<h>[@<scale>], sides 1 to 8192, scale 1 to 4";
        else if (option == "--system-version")
            options.systemVersion = value;
        else if (option == "--pixels")
            valid = ParsePixels(value, options), expected = "x,y[;x,y...] of points 0 or more";
        else if (option == "--time-frames")
            valid = options.timedFrames.empty() && ParseFrameRange(value, options.timedFrames),
            expected = "<first>-<last> once, frames 1 or more";
        else if (option == "--pixels-at")
            valid = ParsePixelsFrame(value, options), expected = "a whole number of 1 or more";
        else if (option == "--audio-out")
            options.audioOut = value;
        else if (option == "--launch-url")
            options.launchURL = value;
        else if (option == "--launch-push")
            options.launchPush = value;
        else if (option == "--network-server" || option == "--network-connect")
        {
            std::string& host = option == "--network-server" ? options.networkServerHost : options.networkConnectHost;
            valid = ParseHostAndPort(value, host, options.networkPort);
            expected = "<host>:<port>, port 0 to 65535";
        }
        else if (option == "--set-pref")
            valid = ParsePrefWrite(value, options), expected = "<frame>:<key>=<text>, frame 1 or more, a key";
        else if (option == "--random-seed")
        {
            char* end = nullptr;
            options.randomSeed = strtoll(value, &end, 10);
            valid = end != value && *end == '\0' && options.randomSeed >= 0 && options.randomSeed <= 0xFFFFFFFFll;
            expected = "a whole number from 0 to 4294967295";
        }
        else if (option == "--settle-timeout")
        {
            char* end = nullptr;
            options.settleTimeout = strtod(value, &end);
            valid = end != value && *end == '\0' && options.settleTimeout > 0.0 && options.settleTimeout <= 3600.0;
            expected = "seconds above 0, at most 3600";
        }
        else if (option == "--audio-rate")
            valid = ParseInt(value, options.audioRate, 8000, 192000), expected = "a whole number from 8000 to 192000";
        if (!valid)
        {
            problem = option + " '" + value + "': expects " + expected;
            return false;
        }
    }
    if (options.dataFolder.empty())
        problem = "--data <folder> is required";
    else if (options.loadLevel.empty() != (options.loadAtFrame < 0))
        problem = "--load-level and --at-frame go together";
    else if (!options.screenshot.empty() && options.frames < 2)
        problem = "--screenshot needs --frames 2 or more (it writes the frame before the last)";
    else if (!options.pixelGroups.empty() && options.frames < 2)
        problem = "--pixels needs --frames 2 or more (it reads the frame before the last)";
    else if (std::any_of(options.pixelGroups.begin(), options.pixelGroups.end(),
                         [&](const Options::PixelGroup& group)
                         { return group.points.empty() || group.frame >= options.frames; }))
        problem = "--pixels-at goes with --pixels and a frame before the last (--frames)";
    else if (!options.timedFrames.empty() && options.timedFrames.front().first >= options.timedFrames.front().second)
        problem = "--time-frames needs a last frame after the first";
    // A range that ends after the run would print its start and never its time.
    else if (!options.timedFrames.empty() && options.frames > 0 && options.timedFrames.front().second > options.frames)
        problem = "--time-frames needs a last frame within the run (--frames)";
    // Frames after the run's last would never come: what they ask for would
    // be left undone without a word.
    else if (options.frames > 0 && options.loadAtFrame > options.frames)
        problem = "--at-frame needs a frame within the run (--frames)";
    else if (options.frames > 0 &&
             std::any_of(options.dumpUIFrames.begin(), options.dumpUIFrames.end(),
                         [&](const std::pair<int, int>& range) { return range.second > options.frames; }))
        problem = "--dump-ui needs frames within the run (--frames)";
    else if (options.frames > 0 &&
             std::any_of(options.prefWrites.begin(), options.prefWrites.end(),
                         [&](const Options::PrefWrite& write) { return write.frame > options.frames; }))
        problem = "--set-pref needs a frame within the run (--frames)";
    else if (options.settleTimeout > 0.0 && !options.settleNetwork)
        problem = "--settle-timeout goes with --settle-network";
    else if (options.audioRate != 0 && options.audioOut.empty())
        problem = "--audio-rate goes with --audio-out";
    else if (!options.networkServerHost.empty() && !options.networkConnectHost.empty())
        problem = "--network-server and --network-connect exclude each other";
    return problem.empty();
}

void PrintTraceStep(const char* step)
{
    printf("  %s\n", step);
}

// The names of the active game objects, sorted.
std::string ActiveGameObjectNames()
{
    std::vector<std::string> names;
    for (List<Zorva::GameObject>* list : {&GetActiveTaggedGameObjects(), &GetActiveUntaggedGameObjects()})
        for (ListNode<Zorva::GameObject>* node = list->front(); node != list->end(); node = node->GetNext())
            names.push_back(node->GetData()->GetName());
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

void PrintLoadedLevel()
{
    printf("level %d \"%s\" loaded; active game objects: %s\n", GetLoadedLevel(),
           Player::GetLoadedLevelName().c_str(), ActiveGameObjectNames().c_str());
}

bool KeepGameObject(const std::string& name)
{
    Transform* transform = Zorva::GameObject::Find(name.c_str());
    if (transform == nullptr || transform->GetGameObject() == nullptr)
    {
        fprintf(stderr, "zorva-player: no active game object \"%s\" to keep\n", name.c_str());
        return false;
    }
    Player::DontDestroyOnLoad(transform->GetGameObject());
    return true;
}

// What a script's level load does: resolve the level and queue it to complete in the next frame.
void RequestLevelLoad(const std::string& level)
{
    int index = -1;
    const bool byIndex = ParseInt(level.c_str(), index);
    PreloadLevelOperation* operation =
        QueueLevelLoad(byIndex ? std::string() : level, byIndex ? index : -1, false, true);
    if (operation != nullptr)
        operation->Release();
}

int gLevelBefore = -1;
enum class ScreenshotState
{
    kPending,
    kWritten,
    kFailed,
};
ScreenshotState gScreenshot = ScreenshotState::kPending;
// Why the --audio-out file lost frames; empty while it takes them all.
std::string gAudioOutFailure;

void ScreenshotDone(const std::string& path, bool written)
{
    if (written)
        printf("wrote %s\n", path.c_str());
    gScreenshot = written ? ScreenshotState::kWritten : ScreenshotState::kFailed;
}

void PrintInput(int frame)
{
    const InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    const Vector2f& mouse = input->GetMousePosition();
    printf("input frame %d: touches %d, mouse (%g, %g), held", frame, GetTouchCount(), mouse.x, mouse.y);
    for (int code = kFirstMouseButtonKeyCode; code <= kFirstMouseButtonKeyCode + 2; ++code)
        if (input->IsKeyHeldOrPressed(code))
            printf(" %d", code);
    // Fingers down in the game's touch table, whatever their age: while the
    // player is paused its touches are recorded there but not yet current.
    printf("; fingers down %d\n", GetFingerDownCount());
}

// What the options ask for before a frame, counted in ticks (the frames of a
// pause included): the preference writes, the input and the view tree.
void BeforeTick(int tick)
{
    for (const Options::PrefWrite& write : gOptions.prefWrites)
        if (write.frame == tick)
            PlayerPrefs::SetString(write.key, write.text);
    if (gOptions.printInput)
        PrintInput(tick);
    if (std::any_of(gOptions.dumpUIFrames.begin(), gOptions.dumpUIFrames.end(),
                    [tick](const std::pair<int, int>& range) { return tick >= range.first && tick <= range.second; }))
        printf("ui frame %d\n%s", tick, DescribeApplicationWindow().c_str());
}

void BeforeFrame(int frame)
{
    if (frame == 1)
    {
        PrintLoadedLevel();
        for (const std::string& name : gOptions.keep)
            if (!KeepGameObject(name))
                std::exit(1);
        if (!StartNetwork())
            std::exit(1);
        if (gOptions.trace)
            SetPlayerLoopTrace(&PrintTraceStep);
        if (gOptions.randomSeed >= 0)
            SeedScriptingRandom(static_cast<UInt32>(gOptions.randomSeed));
    }
    if (frame == gOptions.loadAtFrame)
        RequestLevelLoad(gOptions.loadLevel);
    BeforeTick(GetFrameTickCount());
    if (gOptions.trace)
        printf("frame %d\n", frame);
    gLevelBefore = GetLoadedLevel();
}

// The offline sound output: as many samples as the frame lasted (its fixed
// length, or the wall-clock time since the last frame).
void RenderFrameAudio()
{
    static double pending = 0.0;
    static auto last = std::chrono::steady_clock::now();
    const auto now = std::chrono::steady_clock::now();
    const double seconds = gOptions.frameTime > 0.0 ? gOptions.frameTime
                                                    : std::chrono::duration<double>(now - last).count();
    last = now;
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->GetAudioSystem() == nullptr)
        return;
    pending += seconds * (gOptions.audioRate != 0 ? gOptions.audioRate : 44100);
    const auto frames = static_cast<UInt32>(pending);
    pending -= frames;
    AudioKit::System* system = audio->GetAudioSystem();
    const AudioKit::Result result = system->renderOffline(frames, nullptr);
    if (result != AudioKit::kOk && gAudioOutFailure.empty())
    {
        const std::string reason = system->GetOutputError();
        gAudioOutFailure = reason.empty() ? AudioKit::ErrorText(result) : reason;
    }
}

// The outputs the options asked for that were not written, each reported; true when all were.
bool OutputsWritten(bool screenshotDue)
{
    bool written = true;
    if (screenshotDue && !gOptions.screenshot.empty() && gScreenshot != ScreenshotState::kWritten)
    {
        fprintf(stderr, "zorva-player: %s %s\n",
                gScreenshot == ScreenshotState::kFailed ? "could not write the screenshot"
                                                        : "no frame was presented for the screenshot",
                gOptions.screenshot.c_str());
        written = false;
    }
    if (!gAudioOutFailure.empty())
    {
        fprintf(stderr, "zorva-player: could not write the audio output %s: %s\n", gOptions.audioOut.c_str(),
                gAudioOutFailure.c_str());
        written = false;
    }
    return written;
}

std::chrono::steady_clock::time_point gTimedFrom;
bool gTimedFramesDone = false;
long long gTimedCPUFrom = 0;
unsigned long long gTimedAllocationsFrom = 0;

// The calling thread's processor time in microseconds.
long long ThreadCPUMicroseconds()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The preloaded allocation counter's count of the calling thread, found by
// name so that the player runs (and allocates at full speed) without it.
using AllocationCountFunction = unsigned long long (*)();
AllocationCountFunction FindAllocationCounter()
{
    static const auto counter =
        reinterpret_cast<AllocationCountFunction>(dlsym(RTLD_DEFAULT, "ZorvaThreadAllocationCount"));
    return counter;
}

// --time-frames: the wall time from the end of the range's first frame to the
// end of its last, and the main thread's processor time and allocations.
void TimeFrames(int tick)
{
    if (gOptions.timedFrames.empty())
        return;
    const auto [first, last] = gOptions.timedFrames.front();
    const AllocationCountFunction allocations = FindAllocationCounter();
    if (tick == first)
    {
        printf("timing frames %d-%d\n", first, last);
        fflush(stdout);
        gTimedAllocationsFrom = allocations != nullptr ? allocations() : 0;
        gTimedCPUFrom = ThreadCPUMicroseconds();
        gTimedFrom = std::chrono::steady_clock::now();
    }
    else if (tick == last)
    {
        const auto spent = std::chrono::steady_clock::now() - gTimedFrom;
        const long long cpu = ThreadCPUMicroseconds() - gTimedCPUFrom;
        const unsigned long long made = allocations != nullptr ? allocations() - gTimedAllocationsFrom : 0;
        printf("frames %d-%d: %lld us\n", first, last,
               static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(spent).count()));
        if (allocations != nullptr)
            printf("frames %d-%d on the main thread: %lld us CPU, %llu allocations\n", first, last, cpu, made);
        else
            printf("frames %d-%d on the main thread: %lld us CPU, allocations not counted\n", first, last, cpu);
        gTimedFramesDone = true;
    }
}

// A connection --settle-network waits for, and since when it has not moved.
struct SettleWatch
{
    std::weak_ptr<URLConnection> connection;
    int64_t progress = 0;
    std::chrono::steady_clock::time_point since;
    bool announced = false;
    bool givenUp = false;
};
std::vector<SettleWatch> gSettleWatches;

// Where a connection goes, without its query (which may carry signatures or tokens).
std::string SettleURL(const URLConnection& connection)
{
    const std::string& url = connection.GetURL();
    return url.substr(0, url.find_first_of("?#"));
}

void PrintLogCounts()
{
    if (!gOptions.logCounts)
        return;
    printf("logged: %d errors, %d exceptions, %d asserts, %d warnings\n", GetLoggedMessageCount(kLogTypeError),
           GetLoggedMessageCount(kLogTypeException), GetLoggedMessageCount(kLogTypeAssert),
           GetLoggedMessageCount(kLogTypeWarning));
}

// What a run prints as it ends, once, whatever ends it: --frames, a script's
// quit or the closed window.
bool gClosingPrinted = false;
void PrintClosingLines(int frames)
{
    if (gClosingPrinted)
        return;
    gClosingPrinted = true;
    printf("quit after %d frames\n", frames);
    const GLContext* context = GetShellGLContext();
    printf("frames presented: %d\n", context != nullptr ? context->GetPresentCount() : 0);
    PrintWindowPlacement();
    PrintPixelLines();
    PrintLogCounts();
    fflush(stdout);
}

// What the options asked to print at frames the run did not reach (a
// script's quit or the closed window ended it first), each said; true when
// nothing was missed.
bool FrameResultsPrinted(int lastTick)
{
    bool printed = true;
    const auto missed = [&](const std::string& what) {
        fprintf(stderr, "zorva-player: the run ended after frame %d, before %s\n", lastTick, what.c_str());
        printed = false;
    };
    for (const Options::PixelGroup& group : gOptions.pixelGroups)
        if (!group.points.empty() && group.lines.empty())
            missed(FormatString("--pixels read frame %d", group.frame > 0 ? group.frame : gOptions.frames - 1));
    if (!gOptions.timedFrames.empty() && !gTimedFramesDone)
        missed(FormatString("--time-frames timed frames %d-%d", gOptions.timedFrames.front().first,
                            gOptions.timedFrames.front().second));
    for (const auto& [first, last] : gOptions.dumpUIFrames)
        if (last > lastTick)
            missed(FormatString("--dump-ui printed frame %d", std::max(first, lastTick + 1)));
    if (!gOptions.screenshot.empty() && gScreenshot != ScreenshotState::kWritten)
        missed(FormatString("--screenshot wrote frame %d", gOptions.frames - 1));
    return printed;
}

// A script's quit or the closed window: the frames the driver ticked so far.
// A result asked for at a later frame fails the run, as a lost output does.
void PlayerEnded()
{
    SetPlayerLoopTrace(nullptr);
    PrintClosingLines(GetFrameTickCount());
    if (!FrameResultsPrinted(GetFrameTickCount()))
    {
        PlayerCleanup(true, true);
        std::exit(1);
    }
}

// --settle-network: the answers of the frame's requests (and of the requests
// those answers start) are in before the next frame. A service that accepts
// and never answers would hold every frame for as long as the connection's
// own time limit: a connection that has not moved for the settle timeout is
// given up on (it goes on, unwaited for, until it ends by itself).
void SettleNetwork()
{
    using Clock = std::chrono::steady_clock;
    const double timeout = gOptions.settleTimeout > 0.0 ? gOptions.settleTimeout : 10.0;
    const auto limit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
    // A person sees what the frames wait for well before they give up on it.
    const Clock::duration notice = std::min<Clock::duration>(std::chrono::seconds(1), limit / 2);
    for (;;)
    {
        const std::vector<std::shared_ptr<URLConnection>> running = GetRunningURLConnections();
        std::erase_if(gSettleWatches, [&](const SettleWatch& watch) {
            const std::shared_ptr<URLConnection> seen = watch.connection.lock();
            return std::find(running.begin(), running.end(), seen) == running.end();
        });
        const Clock::time_point now = Clock::now();
        bool waiting = false;
        for (const std::shared_ptr<URLConnection>& connection : running)
        {
            auto watch = std::find_if(gSettleWatches.begin(), gSettleWatches.end(), [&](const SettleWatch& seen) {
                return seen.connection.lock() == connection;
            });
            if (watch == gSettleWatches.end())
            {
                gSettleWatches.push_back({connection, connection->GetProgress(), now});
                waiting = true;
                continue;
            }
            if (watch->givenUp)
                continue;
            if (const int64_t progress = connection->GetProgress(); progress != watch->progress)
            {
                watch->progress = progress;
                watch->since = now;
            }
            else if (now - watch->since >= limit)
            {
                fprintf(stderr,
                        "zorva-player: --settle-network: %s has not moved for %g s; frames go on without waiting "
                        "for it\n",
                        SettleURL(*connection).c_str(), timeout);
                watch->givenUp = true;
                continue;
            }
            else if (!watch->announced && now - watch->since >= notice)
            {
                fprintf(stderr, "zorva-player: --settle-network waits for %s, which has not moved for %g s\n",
                        SettleURL(*connection).c_str(), std::chrono::duration<double>(notice).count());
                watch->announced = true;
            }
            waiting = true;
        }
        if (!waiting)
            return;
        WaitForURLConnections(0.05);
        PollURLConnections();
    }
}

void AfterFrame(int frame)
{
    if (gOptions.settleNetwork)
        SettleNetwork();
    if (!gOptions.audioOut.empty())
        RenderFrameAudio();
    if (gOptions.trace)
        printf("  fixed steps: %d\n", GetPlayerFrameStats().fixedStepCount);
    if (GetLoadedLevel() != gLevelBefore)
        PrintLoadedLevel();
    // Captured when the next step presents this frame.
    const int tick = GetFrameTickCount();
    TimeFrames(tick);
    if (!gOptions.screenshot.empty() && tick == gOptions.frames - 1)
        QueueScreenshotAtPath(gOptions.screenshot, &ScreenshotDone);
    ReadPixelsOfFrame(tick);
    if (gOptions.frames > 0 && GetFrameTickCount() >= gOptions.frames)
    {
        if (InputManager* input = GetInputManager())
        {
            SetPlayerLoopTrace(nullptr);
            PrintClosingLines(frame);
            if (!OutputsWritten(true))
            {
                // The clean-up of a quit, with the status that says the run did not do what was asked.
                PlayerCleanup(true, true);
                std::exit(1);
            }
            input->SetShouldQuit(true); // as a script's quit request
        }
    }
    // A script's own quit ends the run after this frame: a lost sound output still fails it.
    else if (InputManager* input = GetInputManager(); input != nullptr && input->ShouldQuit() && !OutputsWritten(false))
    {
        PlayerCleanup(true, true);
        std::exit(1);
    }
}

// While the player is paused (the SDK's interface is open) the frames still
// tick: the run ends after --frames ticks all the same.
// The tick's paused frame has been presented: the open interface over the
// kept game frame.
void PausedTick(int tick)
{
    BeforeTick(tick);
    // Captured by the next tick's present.
    if (!gOptions.screenshot.empty() && tick == gOptions.frames - 1)
        QueueScreenshotAtPath(gOptions.screenshot, &ScreenshotDone);
    // The framebuffer holds the presented tick: the interface over the kept frame.
    ReadPixelsOfFrame(tick);
    if (gOptions.frames <= 0 || tick < gOptions.frames)
        return;
    PrintClosingLines(tick);
    const bool written = OutputsWritten(true);
    PlayerCleanup(true, true);
    std::exit(written ? 0 : 1);
}

// The engine resolves relative paths against its current directory, the data
// folder: what the options name counts from the folder the player was started in.
std::string FromWorkingFolder(const std::string& path)
{
    char folder[PATH_MAX];
    if (path.empty() || IsAbsolutePath(path) || getcwd(folder, sizeof(folder)) == nullptr)
        return path;
    return AppendPathName(folder, path);
}

std::string AbsoluteFolder(const std::string& folder)
{
    char resolved[PATH_MAX];
    return realpath(folder.c_str(), resolved) != nullptr ? std::string(resolved) : folder;
}

bool HasDisplay()
{
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}
} // namespace

int main(int argc, char** argv)
{
    FixHeapThresholds();
    std::string problem;
    if (!ParseOptions(argc, argv, gOptions, problem))
        return BadOptions(problem);
    if (gOptions.help)
    {
        fputs(kUsage, stdout);
        return 0;
    }
    // Before anything starts a thread (the script runtime's finalizer among
    // the first): the choice changes the environment.
    const float pixelsPerPoint = gOptions.screenScale > 0.0f ? gOptions.screenScale : 1.0f;
    const bool rasterThreadsChosen = ChooseSoftwareRasterThreads(int(gOptions.screenWidth * pixelsPerPoint),
                                                                 int(gOptions.screenHeight * pixelsPerPoint));
    if (!rasterThreadsChosen)
        fprintf(stderr, "zorva-player: another thread runs already; the renderer keeps its own thread count\n");
    SetConsoleDetailShown(gOptions.verbose);
    InstallConsoleCrashFlush();
    gOptions.screenshot = FromWorkingFolder(gOptions.screenshot);
    gOptions.audioOut = FromWorkingFolder(gOptions.audioOut);
    const std::string dataFolder = AbsoluteFolder(gOptions.dataFolder);
    if (!DirectoryExists(dataFolder))
    {
        fprintf(stderr, "zorva-player: the data folder \"%s\" does not exist\n", gOptions.dataFolder.c_str());
        return 1;
    }
    if (!gOptions.headless && !HasDisplay())
    {
        fprintf(stderr, "zorva-player: no display (DISPLAY or WAYLAND_DISPLAY); playing headless\n");
        gOptions.headless = true;
    }

    ApplicationSettings settings;
    settings.headless = gOptions.headless;
    settings.fixedFrameTime = gOptions.frameTime;
    settings.hasAccelerometer = gOptions.hasAccelerometer;
    std::copy(gOptions.acceleration, gOptions.acceleration + 3, settings.acceleration);
    if (!gOptions.replay.empty())
    {
        std::string error;
        if (!LoadInputReplay(gOptions.replay, settings.replay, error))
        {
            fprintf(stderr, "zorva-player: replay %s: %s\n", gOptions.replay.c_str(), error.c_str());
            return 2;
        }
    }

    settings.launchOptions.url = gOptions.launchURL;
    if (!gOptions.launchPush.empty())
    {
        std::string payload, reason;
        if (!ReadEntireFile(gOptions.launchPush, payload, reason))
        {
            fprintf(stderr, "zorva-player: cannot read the push payload %s: %s\n", gOptions.launchPush.c_str(),
                    reason.c_str());
            return 2;
        }
        settings.launchOptions.remoteNotification = payload;
    }

    if (!gOptions.audioOut.empty())
        AudioKit::SetDefaultOutput(AudioKit::kOutputOffline, gOptions.audioRate != 0 ? gOptions.audioRate : 44100,
                                   gOptions.audioOut);
    if (gOptions.verbose && rasterThreadsChosen)
    {
        const char* threads = getenv("LP_NUM_THREADS");
        ShellLog("-> renderer threads chosen before the first thread: %s\n",
                 threads != nullptr ? threads : "the driver's own");
    }
    RegisterMonoModules();
    if (gOptions.verbose)
        ShellLog("-> registered mono modules %p\n", static_cast<void*>(&gOptions));

    SetDeviceOrientation(gOptions.deviceOrientation);
    SetMainScreen(gOptions.screenWidth, gOptions.screenHeight, gOptions.screenScale);
    AppController controller(DeleteLastPathNameComponent(dataFolder), dataFolder, gOptions.systemVersion);
    SetPlayerLoopStepObservers(&BeforeFrame, &AfterFrame);
    SetPausedTickObserver(&PausedTick);
    SetPlayerEndObserver(&PlayerEnded);
    // The publisher SDK starts when its settings file is there.
    if (FileExists(QVSettings::DefaultPath()))
        InstallAmbrelBridge();
    return ApplicationMain(settings, controller);
}
