#pragma once

#include <QList>
#include <QWidget>

namespace glimmora {

// Short messages floating over the bottom of a screen: stacked, the newest at the bottom, each
// gone after its time or when clicked. The strip covers only the notices themselves, so the
// screen beneath keeps its clicks everywhere else.
class ScreenNotices : public QWidget {
    Q_OBJECT

public:
    enum class Kind { Info, Error };

    static constexpr int maximumNoticeWidth = 560;

    // Becomes a child of `host` and follows its size.
    explicit ScreenNotices(QWidget* host);

    void showNotice(const QString& message, Kind kind = Kind::Info, int durationMs = 4000);
    // Oldest first, as shown from top to bottom.
    QStringList messages() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Notice {
        quint64 id = 0;
        QString message;
        Kind kind = Kind::Info;
        QRect box;
        QRect textBox;
    };

    void dismiss(quint64 id);
    void relayout();
    QFont noticeFont() const;

    QList<Notice> m_notices;
    quint64 m_nextId = 1;
};

} // namespace glimmora
