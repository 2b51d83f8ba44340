#pragma once
// Seeded test inputs: English-like text and random bytes.
#include <cctype>
#include <cstdint>
#include <iterator>
#include <vector>
#include <random>
#include <string>

namespace relaydesk::cipher::testdata {

inline std::string RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(generator() & 0xFF);
    return out;
}

// Words drawn with English-like frequencies, with spaces, punctuation and line breaks.
inline std::string EnglishText(std::size_t size, std::uint32_t seed) {
    static const char* const kWords[] = {
        "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be", "by",
        "on", "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "had",
        "they", "you", "were", "their", "one", "all", "we", "can", "her", "has", "there", "been", "if",
        "more", "when", "will", "would", "who", "so", "no", "installation", "server", "connection",
        "Quillmark", "database", "upgrade", "version", "configuration", "file", "download", "wizard"};
    std::mt19937 generator(seed);
    // Zipf-like: earlier words far more often.
    std::vector<double> weights;
    for (std::size_t k = 0; k < std::size(kWords); ++k) weights.push_back(1.0 / static_cast<double>(k + 1));
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    std::string out;
    out.reserve(size + 16);
    std::size_t sentence = 0;
    while (out.size() < size) {
        std::string word = kWords[pick(generator) % std::size(kWords)];
        if (sentence == 0 && !word.empty()) word[0] = static_cast<char>(std::toupper(word[0]));
        out += word;
        if (++sentence > 8 + generator() % 10) {
            out += (generator() % 7 == 0) ? ".\r\n" : ". ";
            sentence = 0;
        } else {
            out += (generator() % 13 == 0) ? ", " : " ";
        }
    }
    out.resize(size);
    return out;
}

}  // namespace relaydesk::cipher::testdata
