// Signing a status update with the OAuth client (parameter encoding, the
// sorted pairs, the signature base, HMAC-SHA1, Base64 and the header) against
// a bare HMAC-SHA1 of the same base string with OpenSSL, in the same run.
// "ratio" is the best signing over the best bare HMAC.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "AmbrelSDK/Social/OAuth.h"

#include "Benchmarks/RunCheck.h"

namespace
{
typedef std::chrono::steady_clock Clock;

void BM_OAuthSigningAgainstBareHmac(benchmark::State& state)
{
    OAuth::SetClockForTests([] { return int64_t(1700000000); });
    OAuth::SetRandomForTests([] { return uint32_t(12345); });
    OAuth oauth("Ck22LettersAndDigits01", "Cs42LettersAndDigitsForTheTestOnly01234567");
    oauth.set_oauth_token("1234567-AccessTokenOfTheBenchmark0123456789");
    oauth.set_oauth_token_secret("AccessSecretOfTheBenchmark0123456789abcdef");
    oauth.set_oauth_token_authorized(true);
    const std::string url = "https://api.example.test/1/statuses/update.json";
    const std::string status = "Cleared the third valley with 1500 points! http://example.test/s/1 #game";
    const std::string base =
        oauth.oauth_signature_base("POST", url, {{"status", OAuth::PercentEncode(status)}});
    const std::string key = "Cs42LettersAndDigitsForTheTestOnly01234567&AccessSecretOfTheBenchmark0123456789abcdef";
    double bestSign = 1e9, bestBare = 1e9;
    size_t sink = 0;
    for (auto _ : state)
    {
        for (int round = 0; round < 50; ++round)
        {
            auto start = Clock::now();
            for (int i = 0; i < 100; ++i)
                sink += oauth.oAuthHeaderForMethod("POST", url, {{"status", status}}).size();
            bestSign = std::min(bestSign, std::chrono::duration<double>(Clock::now() - start).count());
            start = Clock::now();
            for (int i = 0; i < 100; ++i)
            {
                unsigned char mac[EVP_MAX_MD_SIZE];
                unsigned int length = 0;
                HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(base.data()),
                     base.size(), mac, &length);
                sink += mac[0] + length;
            }
            bestBare = std::min(bestBare, std::chrono::duration<double>(Clock::now() - start).count());
        }
    }
    benchmark::DoNotOptimize(sink);
    // The header's signature is the bare HMAC of the same base, in Base64 and percent-encoded.
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(base.data()), base.size(),
         mac, &length);
    unsigned char encoded[4 * EVP_MAX_MD_SIZE];
    EVP_EncodeBlock(encoded, mac, int(length));
    const std::string signature =
        "oauth_signature=\"" + OAuth::PercentEncode(reinterpret_cast<const char*>(encoded)) + "\"";
    const bool signedIt =
        oauth.oAuthHeaderForMethod("POST", url, {{"status", status}}).find(signature) != std::string::npos;
    OAuth::SetClockForTests(nullptr);
    OAuth::SetRandomForTests(nullptr);
    if (!CheckRan(state, signedIt, "the header's signature is not the HMAC of its base string"))
        return;
    state.counters["sign_us"] = bestSign * 1e6 / 100;
    state.counters["bare_us"] = bestBare * 1e6 / 100;
    state.counters["ratio"] = bestSign / bestBare;
}
BENCHMARK(BM_OAuthSigningAgainstBareHmac)->Iterations(5);
} // namespace
