// libFuzzer target for MultipartReader. The input is a Content-Type value, a line feed, then the
// body; a multipart value has its body parsed and every part decoded as UTF-8.
#include "base/app_error.h"
#include "base/utf8.h"
#include "net/multipart_reader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace glimmora;

namespace {

// Stops the run with a crash libFuzzer reports, even in builds without assertions.
void require(bool condition) {
    if (!condition) {
        std::abort();
    }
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
