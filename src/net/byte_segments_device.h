#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>

namespace glimmora {

// A read-only device over several byte arrays read one after another. The arrays are shared,
// not copied, so a photo-sized part goes into a request body as it is.
class ByteSegmentsDevice : public QIODevice {
    Q_OBJECT

public:
    explicit ByteSegmentsDevice(QList<QByteArray> segments, QObject* parent = nullptr);

    qint64 size() const override { return m_size; }
    bool isSequential() const override { return false; }
    bool seek(qint64 pos) override;
    bool atEnd() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QList<QByteArray> m_segments;
    qint64 m_size = 0;
};

} // namespace glimmora
