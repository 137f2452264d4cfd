// Signing a status update with the OAuth client (parameter encoding, the
// sorted pairs, the signature base, HMAC-SHA1, Base64 and the header) against
// a bare HMAC-SHA1 of the same base string with OpenSSL: 100 of each timed
// next to each other on the wall clock, the two taking turns going first, 50
// such pairs an iteration. "ratio" is the median over the pairs of the
// signing's time over the bare HMAC's (PairedRatio.h); "sign_us" and
// "bare_us" each side's median per call.
#include <benchmark/benchmark.h>

#include <string>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "AmbrelSDK/Social/OAuth.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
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
    size_t sink = 0;
    const auto signSide = [&]
    {
        for (int i = 0; i < 100; ++i)
            sink += oauth.oAuthHeaderForMethod("POST", url, {{"status", status}}).size();
    };
    const auto bareSide = [&]
    {
        for (int i = 0; i < 100; ++i)
        {
            unsigned char mac[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(base.data()),
                 base.size(), mac, &length);
            sink += mac[0] + length;
        }
    };
    PairedRatio pairs;
    for (auto _ : state)
        for (int round = 0; round < 50; ++round)
            pairs.Add(TimePair(PairWallSeconds, pairs.Pairs(), signSide, bareSide));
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
    state.counters["sign_us"] = pairs.EngineSeconds() * 1e6 / 100;
    state.counters["bare_us"] = pairs.BareSeconds() * 1e6 / 100;
    state.counters["ratio"] = pairs.Ratio();
}
BENCHMARK(BM_OAuthSigningAgainstBareHmac)->Iterations(5);
} // namespace
