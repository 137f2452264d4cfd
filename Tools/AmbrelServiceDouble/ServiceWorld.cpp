#include "Tools/AmbrelServiceDouble/ServiceWorld.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "Platform/AtomicFile.h"
#include "Platform/WholeFile.h"

namespace
{
bool ReadText(const std::string& path, std::string& text, std::string& problem)
{
    return ReadEntireFile(path, text, problem);
}

std::string Text(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Scores as the service shows them: whole numbers with thousands separated,
// however large (a world's figures are not bounded as posted scores are).
std::string ScoreText(double score)
{
    double whole = std::round(score);
    if (whole == 0)
        whole = 0; // never "-0"
    char text[400];
    snprintf(text, sizeof(text), "%.0f", whole);
    std::string digits = text;
    const size_t sign = digits[0] == '-' ? 1 : 0;
    for (size_t at = digits.size(); at > sign + 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

// Posted scores are whole numbers of 64 bits where the game keeps them: a
// value beyond that was never a score, and once kept it would top the board
// for good.
bool IsScoreInRange(double score)
{
    return score >= -9223372036854775808.0 && score < 9223372036854775808.0;
}

// A link's host as the client named it: a Host header that is not a host
// and port would make every row's link lead nowhere (or break the page).
bool IsHostText(const std::string& host)
{
    if (host.empty())
        return false;
    for (const char c : host)
        if (!isalnum(static_cast<unsigned char>(c)) && strchr(".-_:[]", c) == nullptr)
            return false;
    return true;
}

// "2. Ilse Corrow  48,750"
std::string RankingText(size_t position, const std::string& alias, double score)
{
    return std::to_string(position) + ". " + alias + "  " + ScoreText(score);
}

nlohmann::json Row(const std::string& text, const std::string& href = std::string())
{
    nlohmann::json row = {{"type", "row_onelinetext"}, {"text", text}};
    if (!href.empty())
        row["href"] = href;
    return row;
}

bool IsStateShape(const nlohmann::json& state)
{
    if (!state.is_object() || !state.contains("scores") || !state["scores"].is_object() ||
        !state.contains("achievements") || !state["achievements"].is_array())
        return false;
    for (const auto& [id, score] : state["scores"].items())
        if (!score.is_number())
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
    if (!ReadText(path, text, reason))
    {
        problem = "cannot read the world file " + path + ": " + reason;
        return false;
    }
    const nlohmann::json world = nlohmann::json::parse(text, nullptr, false);
    if (!world.is_object() || !world.contains("player") || !world["player"].is_object() ||
        Text(world["player"], "id").empty())
    {
        problem = "the world file " + path + " is not a JSON object with a player that has an id";
        return false;
    }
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
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_World = world;
    for (const char* list : {"players", "leaderboards", "achievements", "news", "goods"})
        if (!m_World.contains(list) || !m_World[list].is_array())
            m_World[list] = nlohmann::json::array();
    m_BoardIndex.clear();
    m_Aliases.clear();
    const nlohmann::json& boards = m_World["leaderboards"];
    for (size_t i = 0; i < boards.size(); ++i)
        if (boards[i].is_object())
            m_BoardIndex.emplace(Text(boards[i], "id"), i); // the first of an id wins, as a search finds it
    for (const nlohmann::json& other : m_World["players"])
        if (other.is_object())
            m_Aliases.emplace(Text(other, "id"), Text(other, "alias"));
    return true;
}

bool ServiceWorld::LoadState(const std::string& path, std::string& report)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_StatePath = path;
    std::string text, reason;
    struct stat found;
    if (stat(path.c_str(), &found) != 0 && errno == ENOENT)
        return true; // a first run: nothing posted yet
    if (!ReadText(path, text, reason))
    {
        // Not moved aside: whatever stands there is not a state file of ours.
        report = "cannot read the state file " + path + ": " + reason;
        return false;
    }
    const nlohmann::json state = nlohmann::json::parse(text, nullptr, false);
    if (IsStateShape(state))
    {
        m_State = state;
        return true;
    }
    // Kept for whoever wants to look at it; the next write must not replace it.
    std::string aside;
    struct stat info;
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
    return m_State;
}

bool ServiceWorld::Signed(const DoubleRequest& request, const std::string& values) const
{
    std::string sig;
    return DoubleParameter(request, "sig", sig) && sig == DoubleSignature(m_Secrets, values);
}

void ServiceWorld::Keep(nlohmann::json next, const DoubleRequest& request, DoubleAnswer& answer)
{
    std::string problem;
    // Written beside the target and renamed over it: a reader (or a crash) sees
    // the old state or the new one, never half of one. Private and synced.
    AtomicWriteOptions options;
    const std::string text = next.dump(1) + "\n";
    if (!m_StatePath.empty() &&
        !WriteFileAtomically(m_StatePath, text.data(), text.size(), options, &problem))
    {
        // The client keeps what is refused and sends it again: the state must
        // not hold it meanwhile, or the next try would find nothing to write.
        answer.status = 503;
        answer.body = "{\"error\":\"not saved\"}";
        m_Log(request.method + " " + RequestPath(request) + " not kept: cannot write the state file " +
              m_StatePath + ": " + problem);
        return;
    }
    m_State = std::move(next);
    answer.body = "{}";
}

const nlohmann::json* ServiceWorld::Board(const std::string& id) const
{
    const auto found = m_BoardIndex.find(id);
    return found == m_BoardIndex.end() ? nullptr : &m_World["leaderboards"][found->second];
}

std::string ServiceWorld::Alias(const std::string& player) const
{
    const nlohmann::json& self = m_World["player"];
    if (player == Text(self, "id"))
        return Text(self, "alias");
    const auto found = m_Aliases.find(player);
    return found == m_Aliases.end() ? player : found->second;
}

std::vector<std::pair<double, std::string>> ServiceWorld::Scores(const std::string& id) const
{
    std::vector<std::pair<double, std::string>> scores;
    const nlohmann::json* board = Board(id);
    if (board != nullptr && board->contains("scores") && (*board)["scores"].is_array())
        for (const nlohmann::json& entry : (*board)["scores"])
            if (entry.is_object() && entry.contains("score") && entry["score"].is_number())
                scores.emplace_back(entry["score"].get<double>(), Text(entry, "player"));
    const nlohmann::json& posted = m_State["scores"];
    const auto mine = posted.find(id);
    if (mine != posted.end())
        scores.emplace_back(mine->get<double>(), Text(m_World["player"], "id"));
    std::stable_sort(scores.begin(), scores.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    return scores;
}

nlohmann::json ServiceWorld::Ranking(const std::string& id) const
{
    const std::vector<std::pair<double, std::string>> scores = Scores(id);
    nlohmann::json entries = nlohmann::json::array();
    for (size_t i = 0; i < scores.size(); ++i)
        entries.push_back({{"ambrelplayerid", scores[i].second},
                           {"username", Alias(scores[i].second)},
                           {"position", std::to_string(i + 1)},
                           {"percentile", std::to_string(100 - int(100 * i / scores.size()))},
                           {"score", scores[i].first}});
    return entries;
}

std::string ServiceWorld::Page(const std::string& title, const nlohmann::json& rows) const
{
    return GameServiceEndpoints::Envelope(
        "uidesc", {{"title", title},
                   {"uitype", "plaintable"},
                   {"cache", "mutable"},
                   {"groups", nlohmann::json::array({{{"title", title}, {"items", rows}}})}});
}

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
    std::lock_guard<std::mutex> lock(m_Mutex);
    const Handler handler = m_World.is_null() ? nullptr : RouteFor(RequestPath(request), request.method);
    if (handler == nullptr)
        return false;
    return AnswerGuarded(request, answer, m_Log,
                         [&]
                         {
                             answer = DoubleAnswer();
                             answer.headers.emplace_back("Content-Type", "application/json");
                             (this->*handler)(request, answer);
                             return true;
                         });
}

namespace
{
void RefuseSignature(DoubleAnswer& answer)
{
    answer.status = 403;
    answer.body = "{\"error\":\"signature\"}";
}
} // namespace

void ServiceWorld::PostScore(const DoubleRequest& request, DoubleAnswer& answer)
{
    std::string value, id;
    if (!DoubleParameter(request, "value", value) || !Signed(request, value))
        return RefuseSignature(answer);
    DoubleParameter(request, "leaderboardID", id);
    char* end = nullptr;
    const double score = strtod(value.c_str(), &end);
    if (id.empty() || end == value.c_str() || !std::isfinite(score))
        return RefuseRequest(request, "a score post needs a leaderboard id and a number", m_Log, answer);
    // Kept as a key of the state file, which is JSON: its text must be UTF-8.
    if (!IsUtf8Text(id))
        return RefuseRequest(request, "the leaderboard id is not UTF-8", m_Log, answer);
    if (!IsScoreInRange(score))
        return RefuseRequest(request, "the score " + value + " is beyond a 64-bit whole number", m_Log,
                             answer);
    const nlohmann::json& scores = m_State["scores"];
    const auto best = scores.find(id);
    if (best != scores.end() && best->get<double>() >= score)
    {
        answer.body = "{}"; // a resent or lower score changes nothing
        return;
    }
    nlohmann::json next = m_State;
    next["scores"][id] = score;
    Keep(std::move(next), request, answer);
}

void ServiceWorld::PostAchievement(const DoubleRequest& request, DoubleAnswer& answer)
{
    std::string value, id;
    if (!DoubleParameter(request, "value", value) || !Signed(request, value))
        return RefuseSignature(answer);
    DoubleParameter(request, "achievementID", id);
    const nlohmann::json& unlocked = m_State["achievements"];
    if (value != "1" || id.empty() || std::find(unlocked.begin(), unlocked.end(), id) != unlocked.end())
    {
        answer.body = "{}";
        return;
    }
    if (!IsUtf8Text(id))
        return RefuseRequest(request, "the achievement id is not UTF-8", m_Log, answer);
    nlohmann::json next = m_State;
    next["achievements"].push_back(id);
    Keep(std::move(next), request, answer);
}

void ServiceWorld::LeaderboardData(const DoubleRequest& request, DoubleAnswer& answer)
{
    std::string id, value;
    DoubleParameter(request, "gameConfigID", id);
    if (!Signed(request, id))
        return RefuseSignature(answer);
    const nlohmann::json ranking = Ranking(id);
    const std::string self = Text(m_World["player"], "id");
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
    for (const auto& list : lists)
        if (DoubleParameter(request, list.flag, value))
            data[list.key] = *list.list;
    if (!DoubleParameter(request, "curUser", value))
        data.erase("user");
    answer.body = GameServiceEndpoints::Envelope("leaderboard", data);
}

void ServiceWorld::AchievementData(const DoubleRequest& request, DoubleAnswer& answer)
{
    if (!Signed(request, ""))
        return RefuseSignature(answer);
    answer.body = GameServiceEndpoints::Envelope("achievement", {{"achievements", m_State["achievements"]}});
}

void ServiceWorld::UserInfo(const DoubleRequest& request, DoubleAnswer& answer)
{
    if (!Signed(request, ""))
        return RefuseSignature(answer);
    const nlohmann::json& player = m_World["player"];
    answer.body = GameServiceEndpoints::Envelope(
        "playerdata",
        {{"ambreluser", {{"alias", Text(player, "alias")}, {"ambrelplayerid", Text(player, "id")}}},
         {"facebookuser", false},
         {"twitteruser", false}});
}

void ServiceWorld::SplashPage(const DoubleRequest&, DoubleAnswer& answer)
{
    const nlohmann::json rows = {Row("Welcome back, " + Text(m_World["player"], "alias")),
                                 Row("Open the scores and awards", "ambrel://activateui")};
    answer.body = Page("Welcome", rows);
}

void ServiceWorld::GlobalNavigation(const DoubleRequest&, DoubleAnswer& answer)
{
    answer.body = GameServiceEndpoints::Envelope("uidesc", {{"uidata", nlohmann::json::object()}});
}

void ServiceWorld::ProfilePage(const DoubleRequest&, DoubleAnswer& answer)
{
    nlohmann::json rows = nlohmann::json::array();
    rows.push_back(Row(Text(m_World["player"], "alias")));
    rows.push_back(Row("Awards won: " + std::to_string(m_State["achievements"].size()) + " of " +
                       std::to_string(m_World["achievements"].size())));
    for (const auto& [id, score] : m_State["scores"].items())
    {
        const nlohmann::json* known = Board(id);
        rows.push_back(Row("Best in " + (known != nullptr ? Text(*known, "title") : id) + ": " +
                           ScoreText(score.get<double>())));
    }
    answer.body = Page("Profile", rows);
}

void ServiceWorld::LeaderboardsPage(const DoubleRequest& request, DoubleAnswer& answer)
{
    const std::string host = request.Header("Host");
    if (!IsHostText(host))
        return RefuseRequest(request, "the Host header does not name a host", m_Log, answer);
    // One section per board: its leaders, each row leading to the whole board.
    nlohmann::json groups = nlohmann::json::array();
    for (const nlohmann::json& board : m_World["leaderboards"])
        if (board.is_object())
        {
            // Rows link by whole URLs: only the bar's tabs are taken relative to the base.
            const std::string href =
                "https://" + host + "/leaderboard_global.cuid?gameConfigID=" + Text(board, "id");
            const std::vector<std::pair<double, std::string>> scores = Scores(Text(board, "id"));
            nlohmann::json items = nlohmann::json::array();
            for (size_t i = 0; i < scores.size() && i < 5; ++i)
                items.push_back(Row(RankingText(i + 1, Alias(scores[i].second), scores[i].first), href));
            if (items.empty())
                items.push_back(Row("No scores yet", href));
            groups.push_back({{"title", Text(board, "title")}, {"items", std::move(items)}});
        }
    answer.body = GameServiceEndpoints::Envelope("uidesc", {{"title", "Leaderboards"},
                                                            {"uitype", "groupedtable"},
                                                            {"cache", "mutable"},
                                                            {"groups", std::move(groups)}});
}

void ServiceWorld::BoardPage(const DoubleRequest& request, DoubleAnswer& answer)
{
    std::string id;
    DoubleParameter(request, "gameConfigID", id);
    const nlohmann::json* board = Board(id);
    if (board == nullptr)
    {
        answer.status = 404;
        answer.body = "{}";
        return;
    }
    const std::vector<std::pair<double, std::string>> scores = Scores(id);
    nlohmann::json rows = nlohmann::json::array();
    for (size_t i = 0; i < scores.size(); ++i)
        rows.push_back(Row(RankingText(i + 1, Alias(scores[i].second), scores[i].first)));
    if (rows.empty())
        rows.push_back(Row("No scores yet"));
    answer.body = Page(Text(*board, "title"), rows);
}

void ServiceWorld::AwardsPage(const DoubleRequest&, DoubleAnswer& answer)
{
    std::unordered_set<std::string> won;
    for (const nlohmann::json& id : m_State["achievements"])
        won.insert(id.get<std::string>());
    nlohmann::json rows = nlohmann::json::array();
    // Every award has a text id: the world is refused at its start otherwise.
    for (const nlohmann::json& award : m_World["achievements"])
        rows.push_back(Row((won.count(award["id"].get<std::string>()) != 0 ? "Won: " : "Not yet: ") +
                           Text(award, "title")));
    answer.body = Page("Awards", rows);
}

void ServiceWorld::ChallengesPage(const DoubleRequest&, DoubleAnswer& answer)
{
    answer.body = Page("Challenges", nlohmann::json::array({Row("No challenges are open")}));
}

void ServiceWorld::NewsPage(const DoubleRequest&, DoubleAnswer& answer)
{
    nlohmann::json rows = nlohmann::json::array();
    for (const nlohmann::json& item : m_World["news"])
        if (item.is_object())
            rows.push_back(Row(Text(item, "title")));
    answer.body = Page("News", rows);
}

void ServiceWorld::MarketPage(const DoubleRequest&, DoubleAnswer& answer)
{
    nlohmann::json rows = nlohmann::json::array();
    for (const nlohmann::json& good : m_World["goods"])
        if (good.is_object() && good.contains("price") && good["price"].is_number())
            rows.push_back(Row(Text(good, "title") + ": " + ScoreText(good["price"].get<double>()) + " " +
                               Text(good, "currency")));
    answer.body = Page("Market", rows);
}
