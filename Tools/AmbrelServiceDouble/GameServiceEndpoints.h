#pragma once
// The game-service endpoints of the stand-in service: leaderboard and
// achievement data, the player document (GET and POST), the Game Center
// history documents, receipts, and the signed achievement, score and offer
// reports. Every signed request is checked: a wrong or missing "sig" gets 403
// and is counted. A body that cannot be taken gets 400, a fault of ours 500,
// for that request alone. Attach() makes it the double's responder.
// Receipts are kept for Receipts(): the newest kKeptReceipts, each at most
// kLargestReceipt bytes (a longer one is refused). Bodies are read before the
// endpoints' lock is taken, so a large one holds up no other request.
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Tools/AmbrelServiceDouble/ServiceAnswers.h"
#include "Tools/AmbrelServiceDouble/ServiceDouble.h"

class GameServiceEndpoints
{
public:
    // A store's receipt is a few kilobytes of Base64; a game's session buys a handful.
    static constexpr size_t kKeptReceipts = 100;
    static constexpr size_t kLargestReceipt = 64 * 1024;

    explicit GameServiceEndpoints(DoubleSigning secrets, ServiceProblemLog log = WriteServiceProblem)
        : m_Secrets(std::move(secrets)), m_Log(std::move(log))
    {
    }

    // The answer for a request this double knows (false: not one of its endpoints).
    bool Respond(const DoubleRequest& request, DoubleAnswer& answer)
    {
        return AnswerGuarded(request, answer, m_Log, [&] { return Answer(request, answer); });
    }

    void Attach(ServiceDouble& service)
    {
        service.Respond([this](const DoubleRequest& request, DoubleAnswer& answer)
                        { return Respond(request, answer); });
    }

    // What the endpoints answer (data objects of the envelopes), settable between requests.
    void SetPlayer(const nlohmann::json& data)
    {
        Locked([&] { m_Player = data; });
    }
    void SetPlayerType(const std::string& type)
    {
        Locked([&] { m_PlayerType = type; });
    }
    void SetAchievements(const nlohmann::json& data)
    {
        Locked([&] { m_Achievements = data; });
    }
    void SetHistory(const nlohmann::json& leaderboards, const nlohmann::json& achievements)
    {
        Locked(
            [&]
            {
                m_GameCenterLeaderboards = leaderboards;
                m_GameCenterAchievements = achievements;
            });
    }
    void SetReceiptStatus(int status)
    {
        Locked([&] { m_ReceiptStatus = status; });
    }

    int Rejected() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Rejected;
    }
    std::vector<std::string> Receipts() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Receipts;
    }
    nlohmann::json Player() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Player;
    }

    static std::string Envelope(const std::string& type, nlohmann::json data)
    {
        return nlohmann::json{{"meta", {{"type", type}, {"timestamp", 0}}}, {"data", std::move(data)}}.dump();
    }

    // A leaderboard's entries: one per list, naming the list in "username".
    static nlohmann::json Entry(const std::string& list, int position)
    {
        return {{"ambrelplayerid", "7"},
                {"username", list},
                {"position", std::to_string(position)},
                {"percentile", "99"},
                {"score", 1500}};
    }

private:
    template <typename F> void Locked(F f)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        f();
    }

    // The value of a query or form parameter ("" when absent).
    static std::string Parameter(const DoubleRequest& request, const char* name)
    {
        std::string value;
        DoubleParameter(request, name, value);
        return value;
    }

    bool Signed(const DoubleRequest& request, const std::string& values, DoubleAnswer& answer)
    {
        std::string sig;
        if (DoubleParameter(request, "sig", sig) && sig == DoubleSignature(m_Secrets, values))
            return true;
        ++m_Rejected;
        answer = DoubleAnswer();
        answer.status = 403;
        answer.body = "{}";
        return false;
    }

    // The body of the posts that carry JSON, read before the lock; problem
    // says why it cannot be taken (empty when it can, or when none is read).
    static void ReadPostedBody(const DoubleRequest& request, const std::string& path, nlohmann::json& body,
                               std::string& problem)
    {
        if (path == "/buy_virtual_currency.cuid")
        {
            // Refused before it is parsed: a receipt that could not be kept costs nothing more.
            if (request.body.size() > kLargestReceipt + 1024)
                problem = "the body is longer than a receipt of " + std::to_string(kLargestReceipt) + " bytes";
            else if (!ReadJsonBody(request, body, problem) || !body.is_object() || !body.contains("receipt") ||
                     !body["receipt"].is_string())
                problem = problem.empty() ? "the body is not an object with a receipt text" : problem;
            else if (body["receipt"].get_ref<const std::string&>().size() > kLargestReceipt)
                problem = "the receipt is longer than " + std::to_string(kLargestReceipt) + " bytes";
        }
        else if (path == "/user_info" && request.method == "POST")
        {
            if (!ReadJsonBody(request, body, problem) || !body.is_object())
                problem = problem.empty() ? "the body is not a JSON object" : problem;
        }
    }

    bool Answer(const DoubleRequest& request, DoubleAnswer& answer)
    {
        const std::string path = RequestPath(request);
        nlohmann::json body;
        std::string bodyProblem;
        ReadPostedBody(request, path, body, bodyProblem);
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::string ignored;
        answer = DoubleAnswer();
        answer.body = "{}";
        if (path == "/leaderboard_data")
        {
            if (!Signed(request, Parameter(request, "gameConfigID"), answer))
                return true;
            nlohmann::json data = nlohmann::json::object();
            const std::pair<const char*, const char*> lists[] = {
                {"top", "top20"}, {"frds", "top20_friends"}, {"rand", "top20_random"}};
            for (const auto& [flag, key] : lists)
                if (DoubleParameter(request, flag, ignored))
                    data[key] = nlohmann::json::array({Entry(key, 1), Entry(key, 2)});
            if (DoubleParameter(request, "curUser", ignored))
                data["user"] = Entry("user", 5);
            answer.body = Envelope("leaderboard", data);
        }
        else if (path == "/achievement_data")
        {
            if (Signed(request, "", answer))
                answer.body = Envelope("achievement", m_Achievements);
        }
        else if (path == "/user_info")
        {
            if (!Signed(request, "", answer))
                return true;
            if (request.method == "POST")
            {
                if (!bodyProblem.empty())
                {
                    RefuseRequest(request, bodyProblem, m_Log, answer);
                    return true;
                }
                for (const char* key : {"goods", "balances"})
                    if (body.contains(key))
                        m_Player[key] = body[key];
            }
            answer.body = Envelope(m_PlayerType, m_Player);
        }
        else if (path == "/game_center_leaderboards")
            answer.body = Envelope("gkleaderboard", m_GameCenterLeaderboards);
        else if (path == "/game_center_achievements")
            answer.body = Envelope("gkachievement", m_GameCenterAchievements);
        else if (path == "/buy_virtual_currency.cuid")
        {
            if (m_ReceiptStatus != 200)
            {
                answer.status = m_ReceiptStatus;
                return true;
            }
            if (!bodyProblem.empty())
            {
                RefuseRequest(request, bodyProblem, m_Log, answer);
                return true;
            }
            m_Receipts.push_back(body["receipt"].get<std::string>());
            if (m_Receipts.size() > kKeptReceipts)
                m_Receipts.erase(m_Receipts.begin());
            answer.body = Envelope("uidesc", {{"title", "Thank you"}, {"uitype", 2}});
        }
        else if (path == "/achievement_obtained" || path == "/leaderboard_score_obtained")
            Signed(request, Parameter(request, "value"), answer);
        else if (path == "/post_app_install")
            Signed(request, "1", answer);
        else
            return false;
        return true;
    }

    DoubleSigning m_Secrets;
    ServiceProblemLog m_Log;
    mutable std::mutex m_Mutex;
    nlohmann::json m_Player = nlohmann::json::object();
    std::string m_PlayerType = "playerdata";
    nlohmann::json m_Achievements = nlohmann::json::object();
    nlohmann::json m_GameCenterLeaderboards = nlohmann::json::object();
    nlohmann::json m_GameCenterAchievements = nlohmann::json::object();
    int m_ReceiptStatus = 200;
    int m_Rejected = 0;
    std::vector<std::string> m_Receipts;
};
