#pragma once
// Seeded byte mutations for the readers' mutation tests: the same seed gives
// the same mutants on every run and machine (std::mt19937 draws one sequence
// from a seed in every standard library), so a failure names its iteration
// and can be replayed alone.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace mutation
{
// One to four edits: byte flips, inserted pieces (from the dictionary, or
// words that are 0, -1 or huge), deleted, duplicated and swapped ranges, and
// cuts. Pieces may hold zero bytes.
inline std::string Mutate(std::string bytes, std::mt19937& random, const std::vector<std::string>& dictionary = {})
{
    static const std::string kWords[] = {
        std::string("\0\0\0\0", 4), std::string("\xFF\xFF\xFF\xFF", 4), std::string("\x7F\xFF\xFF\xFF", 4),
        std::string("\x80\0\0\0", 4), std::string("\0\0\0\x80", 4), std::string("\0\0\x10\0", 4),
    };
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e)
    {
        const size_t at = bytes.empty() ? 0 : random() % (bytes.size() + 1);
        const size_t span = 1 + random() % 16;
        switch (random() % 8)
        {
        case 0: // a byte becomes any byte
        case 1:
            if (at < bytes.size())
                bytes[at] = static_cast<char>(random() & 0xFF);
            break;
        case 2: // one bit flips
            if (at < bytes.size())
                bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
            break;
        case 3: // a piece goes in, or over what is there
        {
            const bool fromDictionary = !dictionary.empty() && random() % 2 == 0;
            const std::string piece = fromDictionary ? dictionary[random() % dictionary.size()]
                                                     : kWords[random() % (sizeof(kWords) / sizeof(kWords[0]))];
            if (random() % 2 == 0 || at + piece.size() > bytes.size())
                bytes.insert(at, piece);
            else
                bytes.replace(at, piece.size(), piece);
            break;
        }
        case 4: // a range goes
            if (at < bytes.size())
                bytes.erase(at, span);
            break;
        case 5: // a range is repeated elsewhere
            if (at < bytes.size())
            {
                const std::string copy = bytes.substr(at, span);
                bytes.insert(random() % (bytes.size() + 1), copy);
            }
            break;
        case 6: // cut short
            bytes.resize(at);
            break;
        default: // two bytes change places
            if (!bytes.empty())
                std::swap(bytes[random() % bytes.size()], bytes[random() % bytes.size()]);
            break;
        }
    }
    return bytes;
}

inline std::vector<unsigned char> Mutate(const std::vector<unsigned char>& bytes, std::mt19937& random,
                                         const std::vector<std::string>& dictionary = {})
{
    const std::string mutated = Mutate(std::string(bytes.begin(), bytes.end()), random, dictionary);
    return std::vector<unsigned char>(mutated.begin(), mutated.end());
}
} // namespace mutation
