#include "Tools/AmbrelServiceDouble/ServiceWorld.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>

#include "Platform/AtomicFile.h"
#include "Platform/WholeFile.h"

namespace
{
bool ReadText(const std::string& path, std::string& text, std::string& problem)
{
    return ReadEntireFile(path, text, problem);
}

// Written beside the target and renamed over it: a reader (or a crash) sees
// the old state or the new one, never half of one.
bool WriteWhole(const std::string& path, const std::string& text)
{
    return WriteFileAtomically(path, text);
}

std::string Text(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Scores as the service shows them: whole numbers with thousands separated.
std::string ScoreText(double score)
{
    std::string digits = std::to_string(static_cast<long long>(std::llround(score)));
    const size_t sign = digits[0] == '-' ? 1 : 0;
    for (size_t at = digits.size(); at > sign + 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

// "2. Ilse Corrow  48,750"
std::string RankingText(const nlohmann::json& entry)
{
    return entry["position"].get<std::string>() + ". " + entry["username"].get<std::string>() + "  " +
           ScoreText(entry["score"].get<double>());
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
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_World = world;
    for (const char* list : {"players", "leaderboards", "achievements", "news", "goods"})
        if (!m_World.contains(list) || !m_World[list].is_array())
            m_World[list] = nlohmann::json::array();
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

bool ServiceWorld::SaveState()
{
    return m_StatePath.empty() || WriteWhole(m_StatePath, m_State.dump(1) + "\n");
}

bool ServiceWorld::Signed(const DoubleRequest& request, const std::string& values) const
{
    std::string sig;
    return DoubleParameter(request, "sig", sig) && sig == GameServiceSignature(m_Secrets, values);
}

nlohmann::json ServiceWorld::Board(const std::string& id) const
{
    for (const nlohmann::json& board : m_World["leaderboards"])
        if (board.is_object() && Text(board, "id") == id)
            return board;
    return nlohmann::json();
}

nlohmann::json ServiceWorld::Ranking(const std::string& id) const
{
    std::vector<std::pair<double, std::string>> scores; // score, player id
    const nlohmann::json board = Board(id);
    if (board.is_object() && board.contains("scores") && board["scores"].is_array())
        for (const nlohmann::json& entry : board["scores"])
            if (entry.is_object() && entry.contains("score") && entry["score"].is_number())
                scores.emplace_back(entry["score"].get<double>(), Text(entry, "player"));
    const std::string self = Text(m_World["player"], "id");
    if (m_State["scores"].contains(id))
        scores.emplace_back(m_State["scores"][id].get<double>(), self);
    std::stable_sort(scores.begin(), scores.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    const auto alias = [&](const std::string& player)
    {
        if (player == self)
            return Text(m_World["player"], "alias");
        for (const nlohmann::json& other : m_World["players"])
            if (other.is_object() && Text(other, "id") == player)
                return Text(other, "alias");
        return player;
    };
    nlohmann::json entries = nlohmann::json::array();
    for (size_t i = 0; i < scores.size(); ++i)
        entries.push_back({{"ambrelplayerid", scores[i].second},
                           {"username", alias(scores[i].second)},
                           {"position", std::to_string(i + 1)},
                           {"percentile", std::to_string(100 - int(100 * i / scores.size()))},
                           {"score", scores[i].first}});
    return entries;
}

nlohmann::json ServiceWorld::Page(const std::string& title, const nlohmann::json& rows) const
{
    return nlohmann::json::parse(GameServiceEndpoints::Envelope(
        "uidesc", {{"title", title},
                   {"uitype", "plaintable"},
                   {"cache", "mutable"},
                   {"groups", nlohmann::json::array({{{"title", title}, {"items", rows}}})}}));
}

bool ServiceWorld::Respond(const DoubleRequest& request, DoubleAnswer& answer)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_World.is_null())
        return false;
    const std::string path = request.target.substr(0, request.target.find('?'));
    answer = DoubleAnswer();
    answer.headers.emplace_back("Content-Type", "application/json");
    return Answer(path, request, answer);
}

bool ServiceWorld::Answer(const std::string& path, const DoubleRequest& request, DoubleAnswer& answer)
{
    const auto refuse = [&]
    {
        answer.status = 403;
        answer.body = "{\"error\":\"signature\"}";
        return true;
    };
    std::string value, id;
    if (path == "/leaderboard_score_obtained")
    {
        if (!DoubleParameter(request, "value", value) || !Signed(request, value))
            return refuse();
        DoubleParameter(request, "leaderboardID", id);
        char* end = nullptr;
        const double score = strtod(value.c_str(), &end);
        if (id.empty() || end == value.c_str() || !std::isfinite(score))
        {
            answer.status = 400;
            answer.body = "{}";
            return true;
        }
        nlohmann::json& scores = m_State["scores"];
        if (!scores.contains(id) || scores[id].get<double>() < score)
        {
            scores[id] = score;
            SaveState();
        }
        answer.body = "{}";
        return true;
    }
    if (path == "/achievement_obtained")
    {
        if (!DoubleParameter(request, "value", value) || !Signed(request, value))
            return refuse();
        DoubleParameter(request, "achievementID", id);
        nlohmann::json& unlocked = m_State["achievements"];
        if (value == "1" && !id.empty() && std::find(unlocked.begin(), unlocked.end(), id) == unlocked.end())
        {
            unlocked.push_back(id);
            SaveState();
        }
        answer.body = "{}";
        return true;
    }
    if (path == "/leaderboard_data")
    {
        DoubleParameter(request, "gameConfigID", id);
        if (!Signed(request, id))
            return refuse();
        const nlohmann::json ranking = Ranking(id);
        const std::string self = Text(m_World["player"], "id");
        nlohmann::json data = nlohmann::json::object();
        nlohmann::json top = nlohmann::json::array(), friends = nlohmann::json::array();
        for (const nlohmann::json& entry : ranking)
        {
            if (top.size() < 20)
                top.push_back(entry);
            if (entry["ambrelplayerid"] == self)
                data["user"] = entry;
        }
        // Everyone in this world is the player's friend.
        friends = top;
        const struct
        {
            const char* flag;
            const char* key;
            const nlohmann::json* list;
        } lists[] = {
            {"top", "top20", &top}, {"frds", "top20_friends", &friends}, {"rand", "top20_random", &top}};
        for (const auto& list : lists)
            if (DoubleParameter(request, list.flag, value))
                data[list.key] = *list.list;
        if (!DoubleParameter(request, "curUser", value))
            data.erase("user");
        answer.body = GameServiceEndpoints::Envelope("leaderboard", data);
        return true;
    }
    if (path == "/achievement_data")
    {
        if (!Signed(request, ""))
            return refuse();
        answer.body =
            GameServiceEndpoints::Envelope("achievement", {{"achievements", m_State["achievements"]}});
        return true;
    }
    if (path == "/user_info" && request.method == "GET")
    {
        if (!Signed(request, ""))
            return refuse();
        const nlohmann::json& player = m_World["player"];
        answer.body = GameServiceEndpoints::Envelope(
            "playerdata",
            {{"ambreluser", {{"alias", Text(player, "alias")}, {"ambrelplayerid", Text(player, "id")}}},
             {"facebookuser", false},
             {"twitteruser", false}});
        return true;
    }

    // The interface's pages.
    nlohmann::json rows = nlohmann::json::array();
    const nlohmann::json& player = m_World["player"];
    if (path == "/splash.cuid")
    {
        rows.push_back(Row("Welcome back, " + Text(player, "alias")));
        rows.push_back(Row("Open the scores and awards", "ambrel://activateui"));
        answer.body = Page("Welcome", rows).dump();
    }
    else if (path == "/globalnav.cuid")
        answer.body = GameServiceEndpoints::Envelope("uidesc", {{"uidata", nlohmann::json::object()}});
    else if (path == "/profile.cuid")
    {
        rows.push_back(Row(Text(player, "alias")));
        rows.push_back(Row("Awards won: " + std::to_string(m_State["achievements"].size()) + " of " +
                           std::to_string(m_World["achievements"].size())));
        for (const auto& [board, score] : m_State["scores"].items())
        {
            const nlohmann::json known = Board(board);
            rows.push_back(Row("Best in " + (known.is_object() ? Text(known, "title") : board) + ": " +
                               ScoreText(score.get<double>())));
        }
        answer.body = Page("Profile", rows).dump();
    }
    else if (path == "/leaderboard.cuid")
    {
        // One section per board: its leaders, each row leading to the whole board.
        nlohmann::json groups = nlohmann::json::array();
        for (const nlohmann::json& board : m_World["leaderboards"])
            if (board.is_object())
            {
                // Rows link by whole URLs: only the bar's tabs are taken relative to the base.
                const std::string href = "https://" + request.Header("Host") +
                                         "/leaderboard_global.cuid?gameConfigID=" + Text(board, "id");
                nlohmann::json items = nlohmann::json::array();
                for (const nlohmann::json& entry : Ranking(Text(board, "id")))
                    if (items.size() < 5)
                        items.push_back(Row(RankingText(entry), href));
                if (items.empty())
                    items.push_back(Row("No scores yet", href));
                groups.push_back({{"title", Text(board, "title")}, {"items", items}});
            }
        answer.body = GameServiceEndpoints::Envelope("uidesc", {{"title", "Leaderboards"},
                                                                {"uitype", "groupedtable"},
                                                                {"cache", "mutable"},
                                                                {"groups", groups}});
    }
    else if (path == "/leaderboard_global.cuid")
    {
        DoubleParameter(request, "gameConfigID", id);
        const nlohmann::json board = Board(id);
        if (!board.is_object())
        {
            answer.status = 404;
            answer.body = "{}";
            return true;
        }
        for (const nlohmann::json& entry : Ranking(id))
            rows.push_back(Row(RankingText(entry)));
        if (rows.empty())
            rows.push_back(Row("No scores yet"));
        answer.body = Page(Text(board, "title"), rows).dump();
    }
    else if (path == "/achievements.cuid")
    {
        const nlohmann::json& unlocked = m_State["achievements"];
        for (const nlohmann::json& award : m_World["achievements"])
            if (award.is_object())
            {
                const bool won =
                    std::find(unlocked.begin(), unlocked.end(), award.value("id", "")) != unlocked.end();
                rows.push_back(Row((won ? "Won: " : "Not yet: ") + Text(award, "title")));
            }
        answer.body = Page("Awards", rows).dump();
    }
    else if (path == "/challenges.cuid")
    {
        rows.push_back(Row("No challenges are open"));
        answer.body = Page("Challenges", rows).dump();
    }
    else if (path == "/inbox.cuid")
    {
        for (const nlohmann::json& item : m_World["news"])
            if (item.is_object())
                rows.push_back(Row(Text(item, "title")));
        answer.body = Page("News", rows).dump();
    }
    else if (path == "/virtual_goods_store.cuid" || path == "/gifts_and_market.cuid")
    {
        for (const nlohmann::json& good : m_World["goods"])
            if (good.is_object() && good.contains("price") && good["price"].is_number())
                rows.push_back(Row(Text(good, "title") + ": " + ScoreText(good["price"].get<double>()) + " " +
                                   Text(good, "currency")));
        answer.body = Page("Market", rows).dump();
    }
    else
        return false;
    return true;
}
