#pragma once
// The game-service endpoints of the stand-in service: leaderboard and
// achievement data, the player document (GET and POST), the Game Center
// history documents, receipts, and the signed achievement, score and offer
// reports. Every signed request is checked: a wrong or missing "sig" gets 403
// and is counted. Attach() makes it the double's responder.
#include <openssl/evp.h>

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Tools/AmbrelServiceDouble/ServiceDouble.h"

struct GameServiceSecrets
{
    std::string appId, secretKey, constant1, constant2;
};

// lower(md5(lower(values + application id + key + constant 1 + constant 2))).
inline std::string GameServiceSignature(const GameServiceSecrets& secrets, const std::string& values)
{
    return DoubleSignature({secrets.appId, secrets.secretKey, secrets.constant1, secrets.constant2}, values);
}

class GameServiceEndpoints
{
public:
    explicit GameServiceEndpoints(GameServiceSecrets secrets) : m_Secrets(std::move(secrets)) {}

    // The answer for a request this double knows (false: not one of its endpoints).
    bool Respond(const DoubleRequest& request, DoubleAnswer& answer) { return Answer(request, answer); }

    void Attach(ServiceDouble& service)
    {
        service.Respond([this](const DoubleRequest& request, DoubleAnswer& answer)
                        { return Answer(request, answer); });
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

    static std::string Envelope(const std::string& type, const nlohmann::json& data)
    {
        return nlohmann::json{{"meta", {{"type", type}, {"timestamp", 0}}}, {"data", data}}.dump();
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

    static std::map<std::string, std::string> Query(const std::string& target)
    {
        std::map<std::string, std::string> params;
        const size_t question = target.find('?');
        if (question == std::string::npos)
            return params;
        std::string rest = target.substr(question + 1);
        size_t start = 0;
        while (start <= rest.size())
        {
            size_t end = rest.find('&', start);
            if (end == std::string::npos)
                end = rest.size();
            const std::string part = rest.substr(start, end - start);
            const size_t equals = part.find('=');
            if (equals != std::string::npos)
                params[part.substr(0, equals)] = Decode(part.substr(equals + 1));
            start = end + 1;
        }
        return params;
    }

    static std::string Decode(const std::string& text)
    {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] == '%' && i + 2 < text.size())
            {
                out += char(strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
            }
            else
                out += text[i];
        }
        return out;
    }

    bool Signed(std::map<std::string, std::string>& params, const std::string& values, DoubleAnswer& answer)
    {
        if (params["sig"] == GameServiceSignature(m_Secrets, values))
            return true;
        ++m_Rejected;
        answer = DoubleAnswer();
        answer.status = 403;
        answer.body = "{}";
        return false;
    }

    bool Answer(const DoubleRequest& request, DoubleAnswer& answer)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const std::string path = request.target.substr(0, request.target.find('?'));
        std::map<std::string, std::string> params = Query(request.target);
        answer = DoubleAnswer();
        answer.body = "{}";
        if (path == "/leaderboard_data")
        {
            if (!Signed(params, params["gameConfigID"], answer))
                return true;
            nlohmann::json data = nlohmann::json::object();
            const std::pair<const char*, const char*> lists[] = {
                {"top", "top20"}, {"frds", "top20_friends"}, {"rand", "top20_random"}};
            for (const auto& [flag, key] : lists)
                if (params.count(flag))
                    data[key] = nlohmann::json::array({Entry(key, 1), Entry(key, 2)});
            if (params.count("curUser"))
                data["user"] = Entry("user", 5);
            answer.body = Envelope("leaderboard", data);
        }
        else if (path == "/achievement_data")
        {
            if (Signed(params, "", answer))
                answer.body = Envelope("achievement", m_Achievements);
        }
        else if (path == "/user_info")
        {
            if (!Signed(params, "", answer))
                return true;
            if (request.method == "POST")
            {
                const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
                if (body.is_object())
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
            const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
            if (m_ReceiptStatus != 200 || !body.is_object() || !body.contains("receipt"))
            {
                answer.status = m_ReceiptStatus != 200 ? m_ReceiptStatus : 400;
                return true;
            }
            m_Receipts.push_back(body["receipt"].get<std::string>());
            answer.body = Envelope("uidesc", {{"title", "Thank you"}, {"uitype", 2}});
        }
        else if (path == "/achievement_obtained" || path == "/leaderboard_score_obtained")
            Signed(params, params["value"], answer);
        else if (path == "/post_app_install")
            Signed(params, "1", answer);
        else
            return false;
        return true;
    }

    GameServiceSecrets m_Secrets;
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
