// libFuzzer target for MultipartReader and MultipartStreamReader. The input is a Content-Type
// value, a line feed, then the body; a multipart value has its body parsed whole and every part
// decoded as UTF-8, and then fed to the streaming reader in pieces of sizes drawn from the input,
// which must read it the same way.
#include "base/app_error.h"
#include "base/utf8.h"
#include "net/multipart_reader.h"
#include "net/multipart_stream_reader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

using namespace glimmora;

namespace {

// Stops the run with a crash libFuzzer reports, even in builds without assertions.
void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The parts the streaming reader finds in the body cut into pieces, or nothing when it raises.
std::optional<QList<MultipartPart>> readInPieces(const QByteArray& body, const QByteArray& boundary,
                                                 quint32 seed, bool& paddingRefused) {
    QList<MultipartPart> parts;
    MultipartStreamReader::Events events;
    events.partBegins = [&](const std::optional<QString>& name) { parts.append({name, {}}); };
    events.partData = [&](QByteArrayView data) { parts.last().data.append(data); };
    events.partEnds = [] {};
    try {
        MultipartStreamReader reader(boundary, events);
        qsizetype fed = 0;
        while (fed < body.size()) {
            // Small pieces mostly, so that boundaries and line ends fall across their edges.
            seed = seed * 1103515245u + 12345u;
            const qsizetype size = std::min<qsizetype>(1 + (seed >> 16) % 97, body.size() - fed);
            reader.feed(QByteArrayView(body).sliced(fed, size));
            fed += size;
        }
        reader.finish();
    } catch (const AppError& error) {
        require(error.kind() == ErrorKind::Format);
        // Padding this long after a boundary is refused by the streaming reader alone, which
        // will not hold it.
        paddingRefused = error.message().contains(QStringLiteral("boundary line is too long"));
        return std::nullopt;
    }
    return parts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype newline = input.indexOf('\n');
    const QByteArray contentType = newline < 0 ? input : input.first(newline);
    const QByteArray body = newline < 0 ? QByteArray() : input.sliced(newline + 1);

    const ContentTypeInfo info = MultipartReader::parseContentType(contentType);
    if (info.kind != ContentTypeInfo::Kind::Multipart) {
        require(info.boundary.isEmpty());
        return 0;
    }
    require(!info.boundary.isEmpty() && !info.boundary.contains('\r') &&
            !info.boundary.contains('\n'));
    const quint32 seed = size > 0 ? quint32(data[0]) * 2654435761u : 0;
    std::optional<QList<MultipartPart>> whole;
    try {
        whole = MultipartReader::parse(body, info.boundary);
    } catch (const AppError& error) {
        require(error.kind() == ErrorKind::Format);
    }
    bool paddingRefused = false;
    const std::optional<QList<MultipartPart>> pieces =
        readInPieces(body, info.boundary, seed, paddingRefused);
    // Both readers accept the same bodies, with the same parts; a body they both refuse may be
    // refused for different faults, found in a different order.
    require(whole.has_value() == pieces.has_value() || paddingRefused);
    if (whole && pieces) {
        require(*whole == *pieces);
    }
    try {
        const QList<MultipartPart> parts = MultipartReader::parse(body, info.boundary);
        require(parts.size() <= MultipartReader::maxPartCount);
        qsizetype total = 0;
        for (const MultipartPart& part : parts) {
            total += part.data.size();
            try {
                // Whatever the strict check lets through must come back unchanged.
                require(Utf8::decode(part.data).toUtf8() == part.data);
            } catch (const AppError& error) {
                require(error.kind() == ErrorKind::Format);
            }
        }
        require(total <= body.size());
    } catch (const AppError& error) {
        require(error.kind() == ErrorKind::Format);
    }
    return 0;
}
