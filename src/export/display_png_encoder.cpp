#include "export/display_png_encoder.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <new>
#include <vector>

namespace glimmora {

namespace {

constexpr int bytesPerPixel = 4;
// Pixels converted to straight alpha at a time (Qt spreads larger conversions over threads).
constexpr int maxBandPixels = 32768;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const {
        libdeflate_free_compressor(compressor);
    }
};

// The byte a PNG filter type is written as in front of each row.
std::uint8_t filterType(DisplayPngEncoder::Filter filter) {
    switch (filter) {
    case DisplayPngEncoder::Filter::None:
        return 0;
    case DisplayPngEncoder::Filter::Sub:
        return 1;
    case DisplayPngEncoder::Filter::Up:
        return 2;
    case DisplayPngEncoder::Filter::Average:
        return 3;
    case DisplayPngEncoder::Filter::Paeth:
    case DisplayPngEncoder::Filter::Adaptive:
        return 4;
    }
    return 0;
}

std::uint8_t paethPredictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) {
        return static_cast<std::uint8_t>(a);
    }
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Filters one row of `size` bytes; `above` is the row before (zeros for the first).
void filterRow(std::uint8_t type, const std::uint8_t* row, const std::uint8_t* above,
               std::uint8_t* out, int size) {
    switch (type) {
    case 0:
        std::memcpy(out, row, size);
        return;
    case 1:
        for (int i = 0; i < bytesPerPixel; ++i) {
            out[i] = row[i];
        }
        for (int i = bytesPerPixel; i < size; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] - row[i - bytesPerPixel]);
        }
        return;
    case 2:
        for (int i = 0; i < size; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
        }
        return;
    case 3:
        for (int i = 0; i < bytesPerPixel; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] - (above[i] >> 1));
        }
        for (int i = bytesPerPixel; i < size; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] - ((row[i - bytesPerPixel] + above[i]) >> 1));
        }
        return;
    default:
        for (int i = 0; i < bytesPerPixel; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
        }
        for (int i = bytesPerPixel; i < size; ++i) {
            out[i] =
                static_cast<std::uint8_t>(row[i] - paethPredictor(row[i - bytesPerPixel], above[i],
                                                                  above[i - bytesPerPixel]));
        }
        return;
    }
}

// The sum of the filtered bytes read as signed: smaller usually deflates smaller.
std::uint64_t filteredCost(const std::uint8_t* out, int size) {
    std::uint64_t sum = 0;
    for (int i = 0; i < size; ++i) {
        sum += static_cast<std::uint64_t>(std::abs(static_cast<std::int8_t>(out[i])));
    }
    return sum;
}

// Bytes left as they come (every one is written before it is read): clearing megabytes first
// would cost as much as filtering them.
struct Bytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
};

Bytes uninitialisedBytes(std::size_t size) {
    return {std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]), size};
}

// The rows, each behind its filter type byte, as the IDAT data wants them before deflating.
Bytes filteredRows(const QImage& image, DisplayPngEncoder::Filter filter) {
    const int width = image.width();
    const int height = image.height();
    const int rowSize = width * bytesPerPixel;
    Bytes filtered = uninitialisedBytes(static_cast<std::size_t>(height) * (rowSize + 1));
    std::vector<std::uint8_t> previous(rowSize, 0);
    std::vector<std::uint8_t> current(rowSize);
    std::vector<std::uint8_t> trial(filter == DisplayPngEncoder::Filter::Adaptive ? rowSize : 0);
    // Qt's writer turns the picture into straight alpha (ARGB32) first; Qt's conversion to
    // straight RGBA bytes does the same sums in the PNG's byte order. A band of rows at a time
    // stays in the cache, and small enough that Qt converts it on this thread.
    const int bandRows = std::max(1, maxBandPixels / width);
    for (int top = 0; top < height; top += bandRows) {
        const int rows = std::min(bandRows, height - top);
        const QImage view(image.constScanLine(top), width, rows, image.bytesPerLine(),
                          image.format());
        const QImage band = view.convertToFormat(QImage::Format_RGBA8888);
        if (band.isNull()) {
            throw std::bad_alloc();
        }
        for (int r = 0; r < rows; ++r) {
            const int y = top + r;
            std::memcpy(current.data(), band.constScanLine(r), rowSize);
            std::uint8_t* out = filtered.data.get() + static_cast<std::size_t>(y) * (rowSize + 1);
            if (filter == DisplayPngEncoder::Filter::Adaptive) {
                std::uint64_t best = UINT64_MAX;
                for (std::uint8_t type = 0; type <= 4; ++type) {
                    filterRow(type, current.data(), previous.data(), trial.data(), rowSize);
                    const std::uint64_t cost = filteredCost(trial.data(), rowSize);
                    if (cost < best) {
                        best = cost;
                        out[0] = type;
                        std::memcpy(out + 1, trial.data(), rowSize);
                    }
                }
            } else {
                out[0] = filterType(filter);
                filterRow(out[0], current.data(), previous.data(), out + 1, rowSize);
            }
            std::swap(previous, current);
        }
    }
    return filtered;
}

// A chunk: length, type, data, and the CRC over type and data.
void appendChunk(QByteArray& png, const char (&type)[5], const std::uint8_t* data,
                 std::size_t length) {
    std::array<std::uint8_t, 8> head{};
    qToBigEndian(static_cast<quint32>(length), head.data());
    std::memcpy(head.data() + 4, type, 4);
    png.append(reinterpret_cast<const char*>(head.data()), 8);
    png.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
    std::uint32_t crc = libdeflate_crc32(0, head.data() + 4, 4);
    if (length > 0) {
        // (A null buffer would start the sum again, as in zlib.)
        crc = libdeflate_crc32(crc, data, length);
    }
    std::array<std::uint8_t, 4> tail{};
    qToBigEndian(static_cast<quint32>(crc), tail.data());
    png.append(reinterpret_cast<const char*>(tail.data()), 4);
}

} // namespace

QByteArray DisplayPngEncoder::encode(const QImage& picture, Settings settings) {
    if (picture.isNull()) {
        return {};
    }
    try {
        // A band of an indexed picture would lose its colour table.
        const QImage image =
            picture.colorCount() > 0 ? picture.convertToFormat(QImage::Format_ARGB32) : picture;
        if (image.isNull()) {
            return {};
        }
        std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
            libdeflate_alloc_compressor(std::clamp(settings.level, 1, 12)));
        if (!compressor) {
            return {};
        }
        Bytes rows = filteredRows(image, settings.filter);
        const Bytes stream =
            uninitialisedBytes(libdeflate_zlib_compress_bound(compressor.get(), rows.size));
        const std::size_t streamSize = libdeflate_zlib_compress(
            compressor.get(), rows.data.get(), rows.size, stream.data.get(), stream.size);
        if (streamSize == 0) {
            return {};
        }
        rows = {};

        QByteArray png;
        png.reserve(static_cast<qsizetype>(streamSize + 1024));
        png.append("\x89PNG\r\n\x1a\n", 8);
        std::array<std::uint8_t, 13> header{};
        qToBigEndian(static_cast<quint32>(image.width()), header.data());
        qToBigEndian(static_cast<quint32>(image.height()), header.data() + 4);
        header[8] = 8; // bits per sample
        header[9] = 6; // RGBA; compression, filter method and interlace stay 0
        appendChunk(png, "IHDR", header.data(), header.size());
        if (image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0) {
            std::array<std::uint8_t, 9> density{};
            qToBigEndian(static_cast<quint32>(image.dotsPerMeterX()), density.data());
            qToBigEndian(static_cast<quint32>(image.dotsPerMeterY()), density.data() + 4);
            density[8] = 1; // per metre
            appendChunk(png, "pHYs", density.data(), density.size());
        }
        // A chunk holds less than 2 GB.
        constexpr std::size_t maxChunk = std::size_t(1) << 30;
        for (std::size_t at = 0; at < streamSize; at += maxChunk) {
            appendChunk(png, "IDAT", stream.data.get() + at, std::min(maxChunk, streamSize - at));
        }
        appendChunk(png, "IEND", nullptr, 0);
        return png;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace glimmora
