#pragma once

#include "event/photo_shape.h"
#include "livewall/live_wall_card_painter.h"
#include "livewall/live_wall_feed.h"
#include "livewall/live_wall_join_code_panel.h"
#include "livewall/live_wall_layout.h"
#include "livewall/live_wall_window_argument.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSizeF>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

class QPainter;

namespace glimmora {

class LiveWallPictureStore;

// Everything a live wall shows, without the widget: the photo feed, the collage, the card
// pictures drawn off the UI thread, and the animations. Frames only lay cached pictures down;
// an idle wall asks for no frame at all.
class LiveWallScene : public QObject {
    Q_OBJECT

public:
    static constexpr double cornerRadius = 12;
    static constexpr double logoBox = 100;
    static constexpr double logoMargin = 20;
    explicit LiveWallScene(QObject* parent = nullptr,
                           int refreshIntervalMs = LiveWallFeed::defaultRefreshIntervalMs);
    ~LiveWallScene() override;

    // The event and design shown. The first call starts the feed; later ones update it, and
    // cards are drawn again only when their look changed.
    void setInputs(const LiveWallWindowArgument& inputs);
    const LiveWallWindowArgument& inputs() const { return m_inputs; }
    void stopRefreshing();
    // The wall guests see (the wall window), not the operator's preview: before the first
    // photo it invites them to share, with the join code in the middle when one is shown.
    void setGuestFacing(bool guestFacing);
    // What the wall says while it has no photo; nothing once it has.
    QStringList waitingLines() const;
    // The event's design was saved: it is read again from the event's folder and the photos
    // are drawn in it, the photos and their places kept. A design that cannot be read leaves
    // the wall as it was (logged).
    QCoro::Task<> reloadDesign();
    // The size the wall is shown at, in logical pixels, and the screen's pixel ratio.
    void setViewport(QSizeF size, double devicePixelRatio);
    // A fresh collage for every card but the hero, at once.
    void relayoutNonHeroPhotos();
    // The join link shown as a QR code in the bottom right corner, above the cards; nothing
    // hides it.
    void setJoinCode(const std::optional<QString>& link);
    const std::optional<QString>& joinCode() const { return m_joinCodePanel.link(); }
    // Where the join code's panel lies, and the width of one of its modules, in logical pixels;
    // empty and 0 while no code is shown.
    QRectF joinCodeArea() const;
    double joinCodeModulePixels() const;

    // Paints one frame at `nowMs` of a steady clock, over the whole viewport.
    void paint(QPainter& painter, qint64 nowMs);
    // Whether a frame at `nowMs` would differ from the last one: an animation runs.
    bool isAnimating(qint64 nowMs) const;
    // Where the running animations draw, from their start to their end; frames need repaint
    // only this part of the wall.
    QRectF animationArea(qint64 nowMs) const;

    LiveWallFeed& feed() { return m_feed; }
    const LiveWallFeed& feed() const { return m_feed; }
    // The layout of the last frame.
    const LiveWallLayout& layout() const { return m_layout; }
    // Paths of the cards the last frame showed.
    const QStringList& paintedPaths() const { return m_paintedPaths; }
    // Card pictures being drawn now.
    int pendingCards() const { return int(m_pending.size()); }
    const LiveWallPictureStore& pictures() const { return *m_pictures; }

signals:
    // Something new can be shown: the widget paints again.
    void updateRequested();

private:
    struct Glide {
        QPointF from;
        QPointF to;
        qint64 start = -1;
    };
    struct LayoutKey {
        int listVersion = -1;
        QSizeF wallSize;
        int generation = -1;
        std::optional<QSize> frameCanvasSize;
        int inputsVersion = -1;
        QList<QRectF> keepOuts;
        bool operator==(const LayoutKey&) const = default;
    };

    void ensureLayout();
    LiveWallCardRequest requestFor(const LiveWallPlacedCard& card) const;
    QCoro::Task<> renderCard(LiveWallCardRequest request);
    QCoro::Task<> loadDesignPicture(QString path, QSize size, bool background);
    void requestDesignPictures();
    QPointF glidePosition(const LiveWallPlacedCard& card, qint64 nowMs);
    // Where the card's scale motion stands, starting it on its first frame.
    std::pair<double, double> scaleAndOpacity(const LiveWallPlacedCard& card, qint64 nowMs);
    // Where a card's picture lies in the card's own coordinates.
    static QRectF pictureRect(const LiveWallCardPicture& picture, QSizeF cardSize);
    // Whether a rectangle reaches into one of the wall's rounded corners.
    bool reachesCorner(const QRectF& rect) const;
    void paintWaiting(QPainter& painter, const QRectF& area) const;
    void paintInvitation(QPainter& painter) const;
    bool invites() const;
    LiveWallJoinCodePanel::Wall joinCodeWall() const;
    void paintCard(QPainter& painter, const LiveWallPlacedCard& card, qint64 nowMs);
    // What the cards keep clear of: the logo's box and the join code.
    QList<QRectF> keepOuts(const QRectF& hero) const;

    LiveWallFeed m_feed;
    LiveWallWindowArgument m_inputs;
    // The inputs' shape, read by the wall's rule.
    PhotoShape m_shape = PhotoShape::Square;
    bool m_started = false;
    bool m_guestFacing = false;
    int m_inputsVersion = 0;
    QSizeF m_size;
    double m_ratio = 1;

    // Shared with the drawings in flight, which outlive the scene when it goes first: they
    // finish on their own and their pictures are dropped.
    std::shared_ptr<LiveWallPictureStore> m_pictures;
    // Cleared when the scene goes, so that drawings not yet begun are skipped.
    std::shared_ptr<std::atomic_bool> m_alive;
    LayoutKey m_layoutKey;
    LiveWallLayout m_layout;
    QHash<QString, LiveWallPhotoRecord> m_records;
    // The newest picture of each card, and the key it should have; an older picture stands in
    // until the new one is drawn.
    QHash<QString, LiveWallCardPicture> m_cards;
    QHash<QString, QString> m_wantedKeys;
    QSet<QString> m_pending;

    QImage m_background;
    QString m_backgroundKey;
    QImage m_logo;
    QString m_logoKey;

    LiveWallJoinCodePanel m_joinCodePanel;

    QHash<QString, Glide> m_glides;
    QHash<QString, qint64> m_scaleStarts;
    QStringList m_paintedPaths;
};

} // namespace glimmora
