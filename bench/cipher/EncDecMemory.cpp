// Peak memory of EncDec: enciphers and then deciphers a text of the given size (MiB,
// default 64) and prints the growth of the peak resident size during each call as a
// multiple of the text's size.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "cipher/RazudKey.h"
#include "tests/cipher/TestData.h"

namespace {

// Peak resident size in bytes (VmHWM).
long PeakResident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) * 1024;
    return -1;
}

// Starts a new peak at the current resident size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const bool random = argc > 2 && std::string(argv[2]) == "random";
    const std::size_t size = mib << 20;
    relaydesk::cipher::RazudKey library;

    std::string text = random ? relaydesk::cipher::testdata::RandomBytes(size, 7) + "x"
                              : relaydesk::cipher::testdata::EnglishText(size, 7);
    ResetPeak();
    long before = PeakResident();
    std::string message = library.EncDec(text, "Elephant");
    const double encipher = static_cast<double>(PeakResident() - before) / static_cast<double>(size);

    text.clear();
    text.shrink_to_fit();
    ResetPeak();
    before = PeakResident();
    const std::string back = library.EncDec(message, "Elephant");
    const double decipher = static_cast<double>(PeakResident() - before) / static_cast<double>(size);
    if (back.size() < size - 2) return 1;
    // The growth is what EncDec allocates; the text it was given (1x) comes on top.
    std::printf("text %zu MiB (%s): peak growth during EncDec encipher %.2fx, decipher %.2fx the text size\n", mib,
                random ? "random" : "English", encipher, decipher);
    return 0;
}
