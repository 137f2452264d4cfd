/*
 * Plays the service from two JSON documents: a world built at load and a state of posted scores
 * and achievements. Respond takes one snapshot of both, finds a handler by path and method, and
 * lets it fill the answer. Page and data handlers work from that snapshot alone, while the two
 * posting handlers take a fresh one under m_PostMutex and hand a changed copy to Keep, which
 * writes the file before it replaces the state. Until LoadWorld has succeeded, Respond turns
 * requests down. Where both mutexes are needed, m_PostMutex is taken first and m_Mutex is held
 * briefly inside it.
 */
#include "Tools/AmbrelServiceDouble/ServiceWorld.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "Platform/AtomicFile.h"
#include "Platform/WholeFile.h"

namespace
{
// A missing key, a value of another type and an object that is not an object all give an empty
// string, so callers can read optional fields without checking them first.
std::string Text(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Scores as the service shows them: whole numbers with thousands separated,
// however large (a world's figures are not bounded as posted scores are), a
// whole number digit for digit.
std::string ScoreText(const nlohmann::json& score)
{
    std::string digits;
    // The JSON library counts signed and unsigned values alike as integers here, and dump prints
    // their digits without passing through a double, which would lose digits above 2^53.
    if (score.is_number_integer())
        digits = score.dump();
    else
    {
        // std::round takes halves away from zero, so 2.5 is shown as 3 and -2.5 as -3. The value
        // must be a number: get<double> throws on anything else.
        double whole = std::round(score.get<double>());
        if (whole == 0)
            whole = 0; // never "-0"
        // The largest double has 309 digits before the point, so with a sign and the terminator it
        // still fits.
        char text[400];
        snprintf(text, sizeof(text), "%.0f", whole);
        digits = text;
    }
    const size_t sign = digits[0] == '-' ? 1 : 0;
    // Commas go in from the right, so the places still to come do not shift. For "-1234567", sign
    // is 1 and at starts at 8: a comma at 5 gives "-1234,567", one at 2 gives "-1,234,567", and at
    // 2 the loop ends. Counting the sign keeps "-123" from becoming "-,123".
    for (size_t at = digits.size(); at > sign + 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

// Keeps malformed text apart from a well-formed number that is too large, so that PostScore can
// give each its own reason. The score is filled in only for Number.
enum class ScoreRead
{
    Number,
    NotANumber,
    Beyond,
};

// A posted score: a decimal number, read in full, as the SDK writes it ("%f":
// digits, a point and six decimals). A whole number (its decimals all zeros)
// is kept exactly as a 64-bit integer; a time-based board's fraction is kept
// as the double the client printed, which its six decimals give back. Beyond
// 64 bits it was never a score where the game keeps them, and once kept it
// would top the board for good.
ScoreRead ReadScore(const std::string& text, nlohmann::json& score)
{
    // An empty text starts at 0 and falls through to the test for missing digits below.
    size_t at = text.empty() || text[0] != '-' ? 0 : 1;
    const bool negative = at == 1;
    const size_t digitsAt = at;
    // Gathered as a negative number: -2^63 has no positive twin.
    int64_t value = 0;
    // Once set it stays set, but the loop reads on: "99999999999999999999x" must still come out as
    // NotANumber, not Beyond.
    bool beyond = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    {
        const int digit = text[at] - '0';
        // Tested before multiplying, since signed overflow is undefined. The division truncates
        // toward zero: for digit 8 the limit is -922337203685477580, which lets that value grow to
        // exactly -2^63; for digit 9 the limit is -922337203685477579, so the same value is
        // refused.
        if (value < (INT64_MIN + digit) / 10)
            beyond = true;
        else
            value = value * 10 - digit;
    }
    // At least one digit must stand before the point: "", "-" and ".5" all end here.
    if (at == digitsAt)
        return ScoreRead::NotANumber;
    bool fraction = false;
    if (at < text.size() && text[at] == '.')
    {
        const size_t point = at++;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
            fraction = fraction || text[at] != '0';
        // A point must be followed by a digit, so "5." is refused while "5" and "5.0" are both
        // read as the whole number 5.
        if (at == point + 1)
            return ScoreRead::NotANumber;
    }
    // Anything left over, such as an exponent, a space or a second point, refuses the whole text;
    // "1e5" is not read as 1.
    if (at != text.size())
        return ScoreRead::NotANumber;
    // "9223372036854775808" gathers to INT64_MIN without setting beyond, yet has no positive
    // int64_t, and negating it below would overflow. With a minus sign the same digits are
    // accepted. The limit is on the whole part, so it holds for fractions too.
    if (beyond || (!negative && value == INT64_MIN))
        return ScoreRead::Beyond;
    // "48750.000000" leaves fraction false and is kept as the integer 48750; "61.250000" sets it
    // and is kept as the double 61.25. The second branch turns the negatively gathered value back
    // to its own sign.
    if (fraction)
        score = std::strtod(text.c_str(), nullptr); // the text is plain digits: no locale or hex reading
    else
        score = negative ? value : -value;
    return ScoreRead::Number;
}

// A link's host as the client named it: a Host header that is not a host
// and port would make every row's link lead nowhere (or break the page).
bool IsHostText(const std::string& host)
{
    if (host.empty())
        return false;
    // The cast is needed because isalnum is undefined for a negative char. The punctuation lets
    // through a name with a port, such as "localhost:8443", and a bracketed IPv6 address.
    for (const char c : host)
        if (!isalnum(static_cast<unsigned char>(c)) && strchr(".-_:[]", c) == nullptr)
            return false;
    return true;
}

// "2. Ilse Corrow  48,750"
std::string RankingText(size_t position, const std::string& alias, const nlohmann::json& score)
{
    return std::to_string(position) + ". " + alias + "  " + ScoreText(score);
}

// Without an href the key is left out altogether rather than set to an empty string, so a plain
// row carries no link.
nlohmann::json Row(const std::string& text, const std::string& href = std::string())
{
    nlohmann::json row = {{"type", "row_onelinetext"}, {"text", text}};
    if (!href.empty())
        row["href"] = href;
    return row;
}

// Guards what later code takes for granted: ScoreText and Order need numbers, and AwardsPage calls
// get<std::string>() on each achievement id, which throws for any other type.
bool IsStateShape(const nlohmann::json& state)
{
    // Each contains must come before the matching operator[], because on a const JSON object
    // operator[] with a missing key is undefined behaviour.
    if (!state.is_object() || !state.contains("scores") || !state["scores"].is_object() ||
        !state.contains("achievements") || !state["achievements"].is_array())
        return false;
    for (const auto& [id, score] : state["scores"].items())
        if (!score.is_number() || (score.is_number_float() && !std::isfinite(score.get<double>())))
            return false;
    for (const auto& id : state["achievements"])
        if (!id.is_string())
            return false;
    return true;
}
} // namespace

bool ServiceWorld::LoadWorld(const std::string& path, std::string& problem)
{
    std::string text, reason;
    if (!ReadEntireFile(path, text, reason))
    {
        problem = "cannot read the world file " + path + ": " + reason;
        return false;
    }
    // Filled in privately and published only at the end, so an early return leaves m_Loaded as it
    // was.
    auto loaded = std::make_shared<Loaded>();
    nlohmann::json& world = loaded->world;
    if (!ParseBoundedJson(text, world, reason))
    {
        problem = "the world file " + path + " is not JSON it can read: " + reason;
        return false;
    }
    // The player's id must not be empty: it marks the player's own entry in rankings and is the
    // name under which posted scores are listed.
    if (!world.is_object() || !world.contains("player") || !world["player"].is_object() ||
        Text(world["player"], "id").empty())
    {
        problem = "the world file " + path + " is not a JSON object with a player that has an id";
        return false;
    }
    // A list that is missing or is not an array passes here, because the next loop replaces it
    // with an empty one. The index in the message counts from 0.
    if (world.contains("achievements") && world["achievements"].is_array())
        for (size_t i = 0; i < world["achievements"].size(); ++i)
        {
            // An award whose id is not a text could never be won, nor shown as won.
            const nlohmann::json& award = world["achievements"][i];
            if (!award.is_object() || !award.contains("id") || !award["id"].is_string())
            {
                problem = "the world file " + path + ": achievements[" + std::to_string(i) +
                          "] is not an object with a text \"id\"";
                return false;
            }
        }
    // From here on all five keys hold arrays, so the handlers can loop over them or take their
    // size unchecked. Their elements may still be of any type, achievements excepted, which is why
    // the loops over the others test is_object.
    for (const char* list : {"players", "leaderboards", "achievements", "news", "goods"})
        if (!world.contains(list) || !world[list].is_array())
            world[list] = nlohmann::json::array();
    const nlohmann::json& boards = world["leaderboards"];
    // The index is the place in the original array, counting the entries that are skipped: in
    // ["x", {"id": "a"}] board "a" is kept as 1. Board uses it directly as a subscript.
    for (size_t i = 0; i < boards.size(); ++i)
        if (boards[i].is_object())
            loaded->boardIndex.emplace(Text(boards[i], "id"), i); // the first of an id wins, as a search finds it
    // emplace leaves an existing key alone, so the first player of an id gives the alias. A player
    // without a text alias is stored with an empty one, and Alias returns that, not the id.
    for (const nlohmann::json& other : world["players"])
        if (other.is_object())
            loaded->aliases.emplace(Text(other, "id"), Text(other, "alias"));
    // Only the pointer swap is locked. An answer already being made holds its own shared_ptr and
    // finishes from the world it began with.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Loaded = std::move(loaded);
    return true;
}

bool ServiceWorld::LoadState(const std::string& path, std::string& report)
{
    // Held for the whole load, so no post can write or replace the file while it is being read or
    // renamed.
    std::lock_guard<std::mutex> posting(m_PostMutex);
    {
        // Set before the file is looked at, because a first run returns early and its first post
        // must still know where to write.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_StatePath = path;
    }
    std::string text, reason;
    struct stat found;
    // Only a file that does not exist counts as a first run. Any other failure of stat goes on to
    // the read below, whose failure is reported.
    if (stat(path.c_str(), &found) != 0 && errno == ENOENT)
        return true; // a first run: nothing posted yet
    if (!ReadEntireFile(path, text, reason))
    {
        // Not moved aside: whatever stands there is not a state file of ours.
        report = "cannot read the state file " + path + ": " + reason;
        return false;
    }
    // Refused, not moved aside: a state nested this deep was not written by
    // the service, and whoever put it there decides what becomes of it.
    if (JsonNestingDepth(text) > kJsonDepthLimit)
    {
        report = "the state file " + path + " is nested deeper than " + std::to_string(kJsonDepthLimit) +
                 " levels; remove it (or move it aside) to start with an empty state";
        return false;
    }
    nlohmann::json state;
    // Valid JSON of the wrong shape is treated like broken JSON: {"scores": [], "achievements":
    // []} parses, but is moved aside because scores must be an object.
    if (ParseBoundedJson(text, state, reason) && IsStateShape(state))
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_State = std::make_shared<const nlohmann::json>(std::move(state));
        return true;
    }
    // Kept for whoever wants to look at it; the next write must not replace it.
    std::string aside;
    struct stat info;
    // Looks for the first free number, so with ".unreadable-1" and ".unreadable-2" present the
    // file becomes ".unreadable-3" and the earlier copies stay.
    for (int n = 1; n < 1000; ++n)
    {
        aside = path + ".unreadable-" + std::to_string(n);
        if (stat(aside.c_str(), &info) != 0)
            break;
    }
    if (rename(path.c_str(), aside.c_str()) != 0)
    {
        report = "the state file " + path + " cannot be read and cannot be moved aside";
        return false;
    }
    report = "the state file " + path + " cannot be read; moved aside as " + aside + ", starting afresh";
    return true;
}

nlohmann::json ServiceWorld::State() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return *m_State;
}

// Both pointers are copied under one lock, and the shared ownership keeps the two documents alive
// after a post or a load replaces them. loaded is null until a world has been loaded.
ServiceWorld::View ServiceWorld::Snapshot() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return View{m_Loaded, m_State};
}

// The caller chooses which text the signature covers: the posting handlers pass the value as
// received, before any parsing, and LeaderboardData passes the board id. A request without a sig
// fails.
bool ServiceWorld::Signed(const DoubleRequest& request, const std::string& values) const
{
    std::string sig;
    return DoubleParameter(request, "sig", sig) && sig == DoubleSignature(m_Secrets, values);
}

// Takes the complete next state, not a change to it. The caller must hold m_PostMutex from the
// moment it read the state until this returns, or a post kept in between would be lost.
void ServiceWorld::Keep(nlohmann::json next, const DoubleRequest& request, DoubleAnswer& answer)
{
    std::string problem, path;
    {
        // The path is copied so that the lock is free during the file write; Snapshot needs the
        // same lock, and pages would otherwise wait for the disk.
        std::lock_guard<std::mutex> lock(m_Mutex);
        path = m_StatePath;
    }
    // Written beside the target and renamed over it: a reader (or a crash) sees
    // the old state or the new one, never half of one. Private and synced.
    AtomicWriteOptions options;
    // dump throws on a string that is not UTF-8, which is why the posting handlers check ids
    // before they store them.
    const std::string text = next.dump(1) + "\n";
    // With no path set, as before LoadState has been called, nothing is written and the state
    // lives in memory only.
    if (!path.empty() && !WriteFileAtomically(path, text.data(), text.size(), options, &problem))
    {
        // The client keeps what is refused and sends it again: the state must
        // not hold it meanwhile, or the next try would find nothing to write.
        answer.status = 503;
        answer.body = "{\"error\":\"not saved\"}";
        m_Log(request.method + " " + RequestPath(request) + " not kept: cannot write the state file " + path +
              ": " + problem);
        return;
    }
    // Allocated before the lock is taken, which leaves only the pointer assignment inside it.
    auto kept = std::make_shared<const nlohmann::json>(std::move(next));
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_State = std::move(kept);
    }
    answer.body = "{}";
}

// The pointer leads into the view's own world and is good only as long as something holds that
// world, so it must not be kept beyond the view.
const nlohmann::json* ServiceWorld::View::Board(const std::string& id) const
{
    const auto found = loaded->boardIndex.find(id);
    return found == loaded->boardIndex.end() ? nullptr : &World()["leaderboards"][found->second];
}

// The signed-in player is looked at first, so the alias in "player" wins over an entry of the same
// id in "players". An id known to neither is shown as it stands.
std::string ServiceWorld::View::Alias(const std::string& player) const
{
    const nlohmann::json& self = World()["player"];
    if (player == Text(self, "id"))
        return Text(self, "alias");
    const auto found = loaded->aliases.find(player);
    return found == loaded->aliases.end() ? player : found->second;
}

namespace
{
// Puts integers and fractions on one scale, so that a kept 48750 can be compared with a posted
// 48750.5. The value must be a number.
long double Order(const nlohmann::json& score)
{
    // Unsigned first: a whole number is "integer" to the JSON library either
    // way, and one past the signed range would be read as a negative one.
    return score.is_number_unsigned() ? (long double)score.get<uint64_t>()
           : score.is_number_integer() ? (long double)score.get<int64_t>()
                                       : (long double)score.get<double>();
}
} // namespace

std::vector<ServiceWorld::Score> ServiceWorld::Scores(const View& view, const std::string& id)
{
    std::vector<Score> scores;
    const nlohmann::json* board = view.Board(id);
    // A score without a numeric value is dropped, since it could not be ordered. One without a
    // player stays, with an empty player id.
    if (board != nullptr && board->contains("scores") && (*board)["scores"].is_array())
        for (const nlohmann::json& entry : (*board)["scores"])
            if (entry.is_object() && entry.contains("score") && entry["score"].is_number())
                scores.push_back({Order(entry["score"]), entry["score"], Text(entry, "player")});
    // Looked up whether or not the world has such a board: a score posted under an unknown id
    // still comes back here, as a list of one.
    const nlohmann::json& posted = view.State()["scores"];
    const auto mine = posted.find(id);
    if (mine != posted.end())
        scores.push_back({Order(*mine), *mine, Text(view.World()["player"], "id")});
    // A stable sort keeps ties in the order they were added, and the posted score was added last.
    // With 500 (a), 500 (b) and 300 in the world and 500 posted, the order is a, b, the player,
    // then 300.
    std::stable_sort(scores.begin(), scores.end(), [](const Score& a, const Score& b) { return a.order > b.order; });
    return scores;
}

nlohmann::json ServiceWorld::Ranking(const View& view, const std::string& id)
{
    const std::vector<Score> scores = Scores(view, id);
    nlohmann::json entries = nlohmann::json::array();
    // Integer division makes the percentile: three scores give 100, 100 - 33 = 67 and 100 - 66 =
    // 34. An empty list never enters the loop, so nothing is divided by zero. Position and
    // percentile go out as strings, the score as a number.
    for (size_t i = 0; i < scores.size(); ++i)
        entries.push_back({{"ambrelplayerid", scores[i].player},
                           {"username", view.Alias(scores[i].player)},
                           {"position", std::to_string(i + 1)},
                           {"percentile", std::to_string(100 - int(100 * i / scores.size()))},
                           {"score", scores[i].value}});
    return entries;
}

std::string ServiceWorld::Page(const std::string& title, const nlohmann::json& rows)
{
    return GameServiceEndpoints::Envelope(
        "uidesc", {{"title", title},
                   {"uitype", "plaintable"},
                   {"cache", "mutable"},
                   {"groups", nlohmann::json::array({{{"title", title}, {"items", rows}}})}});
}

// The first row that matches wins, and both path and method are compared exactly. A null result,
// as for a "/user_info" that is not a GET, makes Respond return false without touching the answer.
ServiceWorld::Handler ServiceWorld::RouteFor(const std::string& path, const std::string& method)
{
    static const struct
    {
        const char* path;
        const char* method; // null: any
        Handler handler;
    } kRoutes[] = {
        {"/leaderboard_score_obtained", nullptr, &ServiceWorld::PostScore},
        {"/achievement_obtained", nullptr, &ServiceWorld::PostAchievement},
        {"/leaderboard_data", nullptr, &ServiceWorld::LeaderboardData},
        {"/achievement_data", nullptr, &ServiceWorld::AchievementData},
        // A posted player document is the plain endpoints' business.
        {"/user_info", "GET", &ServiceWorld::UserInfo},
        {"/splash.cuid", nullptr, &ServiceWorld::SplashPage},
        {"/globalnav.cuid", nullptr, &ServiceWorld::GlobalNavigation},
        {"/profile.cuid", nullptr, &ServiceWorld::ProfilePage},
        {"/leaderboard.cuid", nullptr, &ServiceWorld::LeaderboardsPage},
        {"/leaderboard_global.cuid", nullptr, &ServiceWorld::BoardPage},
        {"/achievements.cuid", nullptr, &ServiceWorld::AwardsPage},
        {"/challenges.cuid", nullptr, &ServiceWorld::ChallengesPage},
        {"/inbox.cuid", nullptr, &ServiceWorld::NewsPage},
        {"/virtual_goods_store.cuid", nullptr, &ServiceWorld::MarketPage},
        {"/gifts_and_market.cuid", nullptr, &ServiceWorld::MarketPage},
    };
    for (const auto& route : kRoutes)
        if (path == route.path && (route.method == nullptr || method == route.method))
            return route.handler;
    return nullptr;
}

bool ServiceWorld::Respond(const DoubleRequest& request, DoubleAnswer& answer)
{
    // One snapshot serves the whole answer, so its parts agree with each other even when a post is
    // kept meanwhile.
    const View view = Snapshot();
    const Handler handler = view.loaded == nullptr ? nullptr : RouteFor(RequestPath(request), request.method);
    if (handler == nullptr)
        return false;
    return AnswerGuarded(request, answer, m_Log,
                         [&]
                         {
                             // Starts from a fresh answer, so nothing left in it by the caller
                             // goes out. A handler that succeeds then sets just the body.
                             answer = DoubleAnswer();
                             answer.headers.emplace_back("Content-Type", "application/json");
                             (this->*handler)(view, request, answer);
                             return true;
                         });
}

namespace
{
// Writes nothing to the log, unlike the other refusals, which are given m_Log.
void RefuseSignature(DoubleAnswer& answer)
{
    answer.status = 403;
    answer.body = "{\"error\":\"signature\"}";
}
} // namespace

// The view is left unnamed because it was taken before m_PostMutex was held and may be out of date
// by the time the post has its turn.
void ServiceWorld::PostScore(const View&, const DoubleRequest& request, DoubleAnswer& answer)
{
    std::string value, id;
    if (!DoubleParameter(request, "value", value) || !Signed(request, value))
        return RefuseSignature(answer);
    DoubleParameter(request, "leaderboardID", id);
    if (id.empty())
        return RefuseRequest(request, "a score post needs a leaderboard id and a number", m_Log, answer);
    // Kept as a key of the state file, which is JSON: its text must be UTF-8.
    if (!IsUtf8Text(id))
        return RefuseRequest(request, "the leaderboard id is not UTF-8", m_Log, answer);
    nlohmann::json score;
    const ScoreRead read = ReadScore(value, score);
    if (read == ScoreRead::NotANumber)
        return RefuseRequest(request, "the score " + value + " is not a decimal number", m_Log, answer);
    if (read == ScoreRead::Beyond)
        return RefuseRequest(request, "the score " + value + " is beyond a 64-bit whole number", m_Log,
                             answer);
    // The text is checked before this point, so a malformed post never waits for another one's
    // file write.
    std::lock_guard<std::mutex> posting(m_PostMutex);
    // Read again under the lock. Suppose 50 is kept and posts of 200 and 100 arrive together: if
    // both compared with their first view, the 100 could replace the 200.
    const std::shared_ptr<const nlohmann::json> state = Snapshot().state;
    const nlohmann::json& scores = (*state)["scores"];
    const auto best = scores.find(id);
    if (best != scores.end() && Order(*best) >= Order(score))
    {
        answer.body = "{}"; // a resent or lower score changes nothing
        return;
    }
    // Pages may be reading the current state without a lock, so the change is made in a copy and
    // the shared document stays untouched.
    nlohmann::json next = *state;
    next["scores"][id] = score;
    Keep(std::move(next), request, answer);
}

void ServiceWorld::PostAchievement(const View&, const DoubleRequest& request, DoubleAnswer& answer)
{
    std::string value, id;
    if (!DoubleParameter(request, "value", value) || !Signed(request, value))
        return RefuseSignature(answer);
    DoubleParameter(request, "achievementID", id);
    std::lock_guard<std::mutex> posting(m_PostMutex);
    const std::shared_ptr<const nlohmann::json> state = Snapshot().state;
    const nlohmann::json& unlocked = (*state)["achievements"];
    // A value other than "1", an empty id and an id already held are all answered as a success
    // with nothing written. A resent post therefore adds no second entry, which would raise the
    // count on the profile page.
    if (value != "1" || id.empty() || std::find(unlocked.begin(), unlocked.end(), id) != unlocked.end())
    {
        answer.body = "{}";
        return;
    }
    if (!IsUtf8Text(id))
        return RefuseRequest(request, "the achievement id is not UTF-8", m_Log, answer);
    nlohmann::json next = *state;
    next["achievements"].push_back(id);
    Keep(std::move(next), request, answer);
}

void ServiceWorld::LeaderboardData(const View& view, const DoubleRequest& request, DoubleAnswer& answer)
{
    std::string id, value;
    DoubleParameter(request, "gameConfigID", id);
    if (!Signed(request, id))
        return RefuseSignature(answer);
    // The whole ranking is made, not just the first 20, because the player's own entry may stand
    // further down: at position 35 it is missing from top but still becomes "user".
    const nlohmann::json ranking = Ranking(view, id);
    const std::string self = Text(view.World()["player"], "id");
    // Made an object explicitly, so a request that asks for no list gets {} and not null.
    nlohmann::json data = nlohmann::json::object();
    nlohmann::json top = nlohmann::json::array();
    for (const nlohmann::json& entry : ranking)
    {
        if (top.size() < 20)
            top.push_back(entry);
        if (entry["ambrelplayerid"] == self)
            data["user"] = entry;
    }
    // Everyone in this world is the player's friend.
    const nlohmann::json& friends = top;
    const struct
    {
        const char* flag;
        const char* key;
        const nlohmann::json* list;
    } lists[] = {{"top", "top20", &top}, {"frds", "top20_friends", &friends}, {"rand", "top20_random", &top}};
    // Only the presence of a flag counts; value merely receives text that is not looked at.
    for (const auto& list : lists)
        if (DoubleParameter(request, list.flag, value))
            data[list.key] = *list.list;
    // "user" was filled in by the loop regardless of the request, and is taken out again unless it
    // was asked for.
    if (!DoubleParameter(request, "curUser", value))
        data.erase("user");
    answer.body = GameServiceEndpoints::Envelope("leaderboard", data);
}

void ServiceWorld::AchievementData(const View& view, const DoubleRequest& request, DoubleAnswer& answer)
{
    if (!Signed(request, ""))
        return RefuseSignature(answer);
    answer.body = GameServiceEndpoints::Envelope("achievement", {{"achievements", view.State()["achievements"]}});
}

void ServiceWorld::UserInfo(const View& view, const DoubleRequest& request, DoubleAnswer& answer)
{
    if (!Signed(request, ""))
        return RefuseSignature(answer);
    // LoadWorld insists on the id only, so a player without an alias is answered with an empty
    // one.
    const nlohmann::json& player = view.World()["player"];
    answer.body = GameServiceEndpoints::Envelope(
        "playerdata",
        {{"ambreluser", {{"alias", Text(player, "alias")}, {"ambrelplayerid", Text(player, "id")}}},
         {"facebookuser", false},
         {"twitteruser", false}});
}

void ServiceWorld::SplashPage(const View& view, const DoubleRequest&, DoubleAnswer& answer)
{
    // Braces around two objects make a JSON array; only a list of name and value pairs would
    // become an object.
    const nlohmann::json rows = {Row("Welcome back, " + Text(view.World()["player"], "alias")),
                                 Row("Open the scores and awards", "ambrel://activateui")};
    answer.body = Page("Welcome", rows);
}

void ServiceWorld::GlobalNavigation(const View&, const DoubleRequest&, DoubleAnswer& answer)
{
    answer.body = GameServiceEndpoints::Envelope("uidesc", {{"uidata", nlohmann::json::object()}});
}

void ServiceWorld::ProfilePage(const View& view, const DoubleRequest&, DoubleAnswer& answer)
{
    nlohmann::json rows = nlohmann::json::array();
    rows.push_back(Row(Text(view.World()["player"], "alias")));
    // The counts come from two documents and are not matched by id: the first is what the state
    // holds, the second how many awards the world lists.
    rows.push_back(Row("Awards won: " + std::to_string(view.State()["achievements"].size()) + " of " +
                       std::to_string(view.World()["achievements"].size())));
    // The library keeps object keys sorted, so the rows come in order of board id, not of posting.
    // A score whose board the world does not have is shown under its id.
    for (const auto& [id, score] : view.State()["scores"].items())
    {
        const nlohmann::json* known = view.Board(id);
        rows.push_back(Row("Best in " + (known != nullptr ? Text(*known, "title") : id) + ": " +
                           ScoreText(score)));
    }
    answer.body = Page("Profile", rows);
}

void ServiceWorld::LeaderboardsPage(const View& view, const DoubleRequest& request, DoubleAnswer& answer)
{
    // The links are built from the name the client used for this request, so following one leads
    // back to the same address.
    const std::string host = request.Header("Host");
    if (!IsHostText(host))
        return RefuseRequest(request, "the Host header does not name a host", m_Log, answer);
    // One section per board: its leaders, each row leading to the whole board.
    nlohmann::json groups = nlohmann::json::array();
    for (const nlohmann::json& board : view.World()["leaderboards"])
        if (board.is_object())
        {
            // Rows link by whole URLs: only the bar's tabs are taken relative to the base.
            const std::string href =
                "https://" + host + "/leaderboard_global.cuid?gameConfigID=" + Text(board, "id");
            // Looked up by id through the index, so boards that share an id all show the scores of
            // the first one.
            const std::vector<Score> scores = Scores(view, Text(board, "id"));
            nlohmann::json items = nlohmann::json::array();
            // Only the first five are shown here; BoardPage, where the links lead, lists them all.
            for (size_t i = 0; i < scores.size() && i < 5; ++i)
                items.push_back(Row(RankingText(i + 1, view.Alias(scores[i].player), scores[i].value), href));
            // Even an empty board gets a row, which carries its link.
            if (items.empty())
                items.push_back(Row("No scores yet", href));
            groups.push_back({{"title", Text(board, "title")}, {"items", std::move(items)}});
        }
    answer.body = GameServiceEndpoints::Envelope("uidesc", {{"title", "Leaderboards"},
                                                            {"uitype", "groupedtable"},
                                                            {"cache", "mutable"},
                                                            {"groups", std::move(groups)}});
}

void ServiceWorld::BoardPage(const View& view, const DoubleRequest& request, DoubleAnswer& answer)
{
    std::string id;
    DoubleParameter(request, "gameConfigID", id);
    const nlohmann::json* board = view.Board(id);
    // The board must be in the world file. A score posted under another id is kept and appears on
    // the profile, but its page is answered 404.
    if (board == nullptr)
    {
        answer.status = 404;
        answer.body = "{}";
        return;
    }
    const std::vector<Score> scores = Scores(view, id);
    nlohmann::json rows = nlohmann::json::array();
    for (size_t i = 0; i < scores.size(); ++i)
        rows.push_back(Row(RankingText(i + 1, view.Alias(scores[i].player), scores[i].value)));
    if (rows.empty())
        rows.push_back(Row("No scores yet"));
    answer.body = Page(Text(*board, "title"), rows);
}

void ServiceWorld::AwardsPage(const View& view, const DoubleRequest&, DoubleAnswer& answer)
{
    // Gathered into a set once, so each award is a single lookup and not a search through the
    // state. The ids are known to be strings from IsStateShape at loading and from PostAchievement
    // afterwards.
    std::unordered_set<std::string> won;
    for (const nlohmann::json& id : view.State()["achievements"])
        won.insert(id.get<std::string>());
    nlohmann::json rows = nlohmann::json::array();
    // Every award has a text id: the world is refused at its start otherwise.
    for (const nlohmann::json& award : view.World()["achievements"])
        rows.push_back(Row((won.count(award["id"].get<std::string>()) != 0 ? "Won: " : "Not yet: ") +
                           Text(award, "title")));
    answer.body = Page("Awards", rows);
}

void ServiceWorld::ChallengesPage(const View&, const DoubleRequest&, DoubleAnswer& answer)
{
    // json::array is needed around the single row: plain braces around one JSON value may be read
    // as a copy of it, depending on the compiler, and items must be a list.
    answer.body = Page("Challenges", nlohmann::json::array({Row("No challenges are open")}));
}

void ServiceWorld::NewsPage(const View& view, const DoubleRequest&, DoubleAnswer& answer)
{
    nlohmann::json rows = nlohmann::json::array();
    for (const nlohmann::json& item : view.World()["news"])
        if (item.is_object())
            rows.push_back(Row(Text(item, "title")));
    answer.body = Page("News", rows);
}

void ServiceWorld::MarketPage(const View& view, const DoubleRequest&, DoubleAnswer& answer)
{
    nlohmann::json rows = nlohmann::json::array();
    // Goods without a numeric price are left out, because ScoreText would throw on them. A missing
    // title or currency only leaves its place in the text empty.
    for (const nlohmann::json& good : view.World()["goods"])
        if (good.is_object() && good.contains("price") && good["price"].is_number())
            rows.push_back(Row(Text(good, "title") + ": " + ScoreText(good["price"]) + " " +
                               Text(good, "currency")));
    answer.body = Page("Market", rows);
}
