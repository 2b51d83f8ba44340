// relaydesk-product-bitmap FILE [SIDE]: paints the product's picture the way the Qt
// windows do, SIDE pixels square (128), and writes it as a bottom-up 32-bit BMP whose
// alpha is premultiplied, the form the Windows windows blend it in.
#include <QApplication>
#include <QImage>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/forms/FormSurfaceQt.h"

namespace {

void PutLittleEndian(std::vector<char>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: relaydesk-product-bitmap FILE [SIDE]\n");
        return 2;
    }
    const int side = argc > 2 ? std::stoi(argv[2]) : 128;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QImage image =
        relaydesk::forms::ProductPicture(side, side).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

    const std::uint32_t pixels = static_cast<std::uint32_t>(image.width() * image.height() * 4);
    std::vector<char> out;
    out.push_back('B');
    out.push_back('M');
    PutLittleEndian(out, 14 + 40 + pixels, 4);
    PutLittleEndian(out, 0, 4);
    PutLittleEndian(out, 14 + 40, 4);
    PutLittleEndian(out, 40, 4);  // BITMAPINFOHEADER
    PutLittleEndian(out, static_cast<std::uint32_t>(image.width()), 4);
    PutLittleEndian(out, static_cast<std::uint32_t>(image.height()), 4);  // bottom-up
    PutLittleEndian(out, 1, 2);
    PutLittleEndian(out, 32, 2);
    PutLittleEndian(out, 0, 4);  // BI_RGB
    PutLittleEndian(out, pixels, 4);
    PutLittleEndian(out, 2835, 4);
    PutLittleEndian(out, 2835, 4);
    PutLittleEndian(out, 0, 4);
    PutLittleEndian(out, 0, 4);
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) PutLittleEndian(out, row[x], 4);  // B, G, R, A
    }
    std::ofstream file(argv[1], std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    return file ? 0 : 1;
}
