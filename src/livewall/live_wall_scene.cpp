/*
 * Paints the live wall from the feed's guest photos and the event's design. Each paint() passes
 * through ensureLayout(), which works only when its key changed and then starts a background
 * drawing for every card whose picture is missing or outdated. Finished pictures land in m_cards
 * and ask for another paint. Coroutines check a QPointer after each wait before they touch
 * members, while pool threads hold shared pointers to the picture store and the m_alive flag. Card
 * animations start when a card is first painted with a picture, and their progress follows from
 * the time given to paint().
 */
#include "livewall/live_wall_scene.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/background.h"
#include "design/design_guest_text.h"
#include "event/event_files.h"
#include "event/event_folder_names.h"
#include "livewall/live_wall_palette.h"
#include "livewall/live_wall_picture_store.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFont>
#include <QFontMetricsF>
#include <QGlobalStatic>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace glimmora {

namespace {

// An empty path counts as no path, so callers may dereference after this test without asking
// again.
bool isSet(const std::optional<QString>& path) {
    return path && !path->isEmpty();
}

// Rounded up, so a picture is never a pixel short of its area. The small subtraction absorbs
// floating-point noise: 100 at ratio 1.1 gives 110.00000000000001, which would otherwise become
// 111.
QSize devicePixels(QSizeF size, double ratio) {
    return QSize(int(std::ceil(size.width() * ratio - 1e-6)),
                 int(std::ceil(size.height() * ratio - 1e-6)));
}

// The size is part of the key, so a resized wall counts as wanting another picture:
// "a.png@1920x1080" is not "a.png@1280x720".
QString pictureKey(const QString& path, QSize size) {
    return QStringLiteral("%1@%2x%3").arg(path).arg(size.width()).arg(size.height());
}

// A negative start marks something that does not animate and reads as finished. The clamp keeps a
// start later than nowMs at 0 and a long finished one at 1.
double progressOf(qint64 start, qint64 nowMs) {
    if (start < 0) {
        return 1;
    }
    return std::clamp(double(nowMs - start) / LiveWallCardMotion::durationMs, 0.0, 1.0);
}

// The empty wall's photo-library sign: a picture with a mountain and a sun, and the edges of
// the pictures stacked behind it.
void paintPhotoLibraryIcon(QPainter& painter, const QRectF& box, const QColor& color) {
    // The icon is drawn on a grid of 24 by 24 units; in a box 55 wide one unit is about 2.29.
    const double u = box.width() / 24;
    const auto at = [&](double x, double y) { return box.topLeft() + QPointF(x * u, y * u); };
    painter.save();
    painter.setBrush(Qt::NoBrush);
    QPen pen(color, 2 * u);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawRoundedRect(QRectF(at(7, 3), at(21, 17)), 1.5 * u, 1.5 * u);
    QPainterPath behind;
    behind.moveTo(at(3, 7));
    behind.lineTo(at(3, 19.5));
    behind.quadTo(at(3, 21), at(4.5, 21));
    behind.lineTo(at(17, 21));
    painter.drawPath(behind);
    // Filled shapes go without the pen, which would widen them by half its width, one unit, on
    // every side.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    QPainterPath mountains;
    mountains.moveTo(at(9, 15));
    mountains.lineTo(at(12.5, 10.5));
    mountains.lineTo(at(15, 13.5));
    mountains.lineTo(at(16.5, 11.5));
    mountains.lineTo(at(19, 15));
    mountains.closeSubpath();
    painter.drawPath(mountains);
    painter.drawEllipse(QRectF(at(10, 5.5), at(12.5, 8)));
    painter.restore();
}

// Cards are drawn beside the UI thread, never in its way: as many at once as there are cores,
// less one for the frames. One pool for every wall of the process, so that a wall taken down
// does not wait for its drawings.
class CardDrawingPool : public QThreadPool {
public:
    CardDrawingPool();
};

// Built on first use, so a process that never draws a card has no pool and no exit routine for it.
Q_GLOBAL_STATIC(CardDrawingPool, cardDrawingPool)

CardDrawingPool::CardDrawingPool() {
    // With 8 cores 7 threads draw; with one core the maximum keeps a single thread instead of
    // none.
    setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    setObjectName(QStringLiteral("live wall cards"));
    // Drawings lay out text, so none may outlive the application's fonts: they are awaited
    // as the application ends, before anything of it is taken down.
    qAddPostRoutine([] {
        if (cardDrawingPool.exists() && !cardDrawingPool.isDestroyed()) {
            cardDrawingPool()->waitForDone();
        }
    });
}

} // namespace

LiveWallScene::LiveWallScene(QObject* parent, int refreshIntervalMs)
    : QObject(parent), m_feed(nullptr, refreshIntervalMs),
      m_pictures(std::make_shared<LiveWallPictureStore>()),
      m_alive(std::make_shared<std::atomic_bool>(true)) {
    // A change in the feed only asks for a repaint; the new layout is worked out inside the next
    // paint().
    connect(&m_feed, &LiveWallFeed::changed, this, &LiveWallScene::updateRequested);
}

LiveWallScene::~LiveWallScene() {
    // The queued work owns its share of the flag and of the picture store, so both outlive the
    // scene for as long as a drawing needs them.
    m_feed.stopRefreshing();
    // Drawings under way finish on their own threads; the ones still queued see this and skip.
    m_alive->store(false);
}

// Repeating the same inputs leaves m_inputsVersion alone, so the layout stands, though the feed
// still gets its source and a repaint is requested. The first call also starts the feed.
void LiveWallScene::setInputs(const LiveWallWindowArgument& inputs) {
    const bool lookChanged = !m_started || inputs != m_inputs;
    m_inputs = inputs;
    m_shape = liveWallPhotoShape(inputs.design.selectedShape);
    if (lookChanged) {
        // The layout key holds this number in place of the inputs, so whatever changes in them,
        // such as a text adjustment, leads to a new layout.
        ++m_inputsVersion;
    }
    const LiveWallFeed::Source source{inputs.eventId, inputs.eventFolderPath,
                                      inputs.design.framePath};
    if (!m_started) {
        m_started = true;
        m_feed.start(source);
    } else {
        m_feed.setSource(source);
    }
    QSet<QString> designPaths;
    for (const std::optional<QString>& path :
         {inputs.design.backgroundPath, inputs.design.logoPath, inputs.design.framePath,
          inputs.design.customShapePath}) {
        if (isSet(path)) {
            designPaths.insert(*path);
        }
    }
    // This trims the store only. A background or logo already loaded stays on the wall until its
    // successor arrives, or goes at once when its path was cleared.
    m_pictures->retainDesignPictures(designPaths);
    requestDesignPictures();
    emit updateRequested();
}

// Takes the design over from the event's document while event id and folder stay as they are. Any
// failure leaves the present design on the wall.
QCoro::Task<> LiveWallScene::reloadDesign() {
    const QPointer<LiveWallScene> self(this);
    const QString folder = m_inputs.eventFolderPath;
    if (folder.isEmpty()) {
        co_return;
    }
    try {
        // Read only: the operator application owns the event's files.
        auto read = [folder] {
            return EventFiles::readEventModelFromFile(
                joinPath(folder, EventFolderNames::eventDocument));
        };
        const EventModel event = co_await runOnDisk(std::move(read));
        // During the wait the scene may have been destroyed or given another folder; the answer
        // then belongs to a wall that is no longer shown.
        if (!self || self->m_inputs.eventFolderPath != folder) {
            co_return;
        }
        if (event.eventId() != m_inputs.eventId) {
            qDebug().noquote() << "Live Wall design not read again: the folder holds event"
                               << event.eventId();
            co_return;
        }
        // The change is made on a copy, because setInputs() compares its argument with m_inputs;
        // edited in place, the two would be equal and the layout would not be renewed.
        LiveWallWindowArgument inputs = m_inputs;
        inputs.design = event.design().fields();
        setInputs(inputs);
    } catch (const std::exception& e) {
        if (self) {
            qDebug().noquote() << "Live Wall design not read again:" << errorText(e);
        }
    }
}

// The layout key does not name this flag. It reaches the layout through the join code's area,
// which keepOuts() asks for with invites().
void LiveWallScene::setGuestFacing(bool guestFacing) {
    if (guestFacing != m_guestFacing) {
        m_guestFacing = guestFacing;
        emit updateRequested();
    }
}

// Nothing once the feed has a photo. paintWaiting() spells the two preview lines itself, so a new
// wording has to go into both places.
QStringList LiveWallScene::waitingLines() const {
    if (!m_feed.photos().isEmpty()) {
        return {};
    }
    if (m_guestFacing) {
        return {LiveWallJoinCodePanel::invitationLine};
    }
    return {QStringLiteral("Live Wall Preview"), QStringLiteral("Waiting for guest photos...")};
}

bool LiveWallScene::invites() const {
    return m_guestFacing && m_feed.photos().isEmpty();
}

// Every placement of the join code in this class asks with this value, so painting, keep-out area
// and joinCodeArea() agree on where the code stands.
LiveWallJoinCodePanel::Wall LiveWallScene::joinCodeWall() const {
    return {.size = m_size, .ratio = m_ratio, .invites = invites()};
}

void LiveWallScene::paintInvitation(QPainter& painter) const {
    // The invitation's size is meant for a wall 1920 wide; at 960 the scale is 0.5 and the type
    // half as large.
    const double scale = m_size.width() / 1920;
    DesignTextPainter::Style style = DesignGuestText::nameStyle(m_inputs.design.nameFontFamily,
                                                                m_inputs.design.nameTextColor, 1);
    style.pixelSize = LiveWallJoinCodePanel::invitationFontPixels * scale;
    style.maxLines = 2;
    // The design's type, but always legible: a name colour chosen for photos (black, say) may
    // vanish on the wall's own fill.
    style.color = LiveWallPalette::waitingTitle();
    const LiveWallJoinCodePanel::Wall wall = joinCodeWall();
    const LiveWallJoinCodePanel::Placement code =
        m_joinCodePanel.placement(wall, m_layout.heroRect);
    const QRectF box = LiveWallJoinCodePanel::invitationTextBox(
        wall, code.modulePixels > 0 ? code.panel.height() : 0);
    // One line where it fits; the box holds two for a narrow window.
    const double lines =
        DesignTextPainter::height(LiveWallJoinCodePanel::invitationLine, style, box.width()) /
        (style.pixelSize * style.lineHeight.value_or(1.25));
    const double top = lines < 1.5 ? box.top() + box.height() / 4 : box.top();
    DesignTextPainter::paint(painter, LiveWallJoinCodePanel::invitationLine, style,
                             QPointF(box.left(), top), box.width());
}

void LiveWallScene::stopRefreshing() {
    m_feed.stopRefreshing();
}

void LiveWallScene::setViewport(QSizeF size, double devicePixelRatio) {
    // The ratio is a divisor throughout the class, so zero or a negative value is replaced by 1.
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    if (size == m_size && ratio == m_ratio) {
        return;
    }
    m_size = size;
    m_ratio = ratio;
    // Until the pictures for the new size arrive, the old ones go on being painted.
    requestDesignPictures();
    emit updateRequested();
}

void LiveWallScene::relayoutNonHeroPhotos() {
    m_feed.relayoutNonHeroPhotos();
}

void LiveWallScene::setJoinCode(const std::optional<QString>& link) {
    if (m_joinCodePanel.setLink(link)) {
        emit updateRequested();
    }
}

QRectF LiveWallScene::joinCodeArea() const {
    const LiveWallJoinCodePanel::Placement placement =
        m_joinCodePanel.placement(joinCodeWall(), m_layout.heroRect);
    if (placement.modulePixels == 0) {
        return {};
    }
    // The panel is measured in device pixels and the caller gets the wall's own units: 400 pixels
    // at ratio 2 are 200.
    return QRectF(QPointF(placement.panel.topLeft()) / m_ratio,
                  QSizeF(placement.panel.size()) / m_ratio);
}

double LiveWallScene::joinCodeModulePixels() const {
    return m_joinCodePanel.placement(joinCodeWall(), m_layout.heroRect).modulePixels / m_ratio;
}

// Needs both inputs and a size. setInputs() and setViewport() each call it, so whichever comes
// second starts the loading.
void LiveWallScene::requestDesignPictures() {
    if (!m_started || m_size.isEmpty()) {
        return;
    }
    if (isSet(m_inputs.design.backgroundPath)) {
        const QSize size = devicePixels(m_size, m_ratio);
        // The key names the picture held, not one being loaded; loadDesignPicture() writes it when
        // a picture lands.
        if (pictureKey(*m_inputs.design.backgroundPath, size) != m_backgroundKey) {
            QCoro::connect(loadDesignPicture(*m_inputs.design.backgroundPath, size, true), this,
                           [] {});
        }
    } else {
        m_background = {};
        m_backgroundKey.clear();
    }
    if (isSet(m_inputs.design.logoPath)) {
        const QSize size = devicePixels(QSizeF(logoBox, logoBox), m_ratio);
        if (pictureKey(*m_inputs.design.logoPath, size) != m_logoKey) {
            QCoro::connect(loadDesignPicture(*m_inputs.design.logoPath, size, false), this, [] {});
        }
    } else {
        m_logo = {};
        m_logoKey.clear();
    }
}

// The path is taken by value because the inputs it came from may be replaced while the coroutine
// waits.
QCoro::Task<> LiveWallScene::loadDesignPicture(QString path, QSize size, bool background) {
    const QPointer<LiveWallScene> self(this);
    auto work = [pictures = m_pictures, alive = m_alive, path, size, background] {
        // Looked at when the work starts: a drawing still queued when the scene ends returns at
        // once, one already past this line runs to its end.
        if (!alive->load()) {
            return QImage();
        }
        return pictures->designPicture(path, size,
                                       background ? LiveWallPictureStore::Fit::Cover
                                                  : LiveWallPictureStore::Fit::Contain);
    };
    QImage picture = co_await runInBackground(std::move(work), cardDrawingPool());
    if (!self) {
        co_return;
    }
    // Only the picture the wall still wants is kept; a later request replaces it.
    const std::optional<QString>& wanted =
        background ? m_inputs.design.backgroundPath : m_inputs.design.logoPath;
    const QSize wantedSize = background ? devicePixels(m_size, m_ratio)
                                        : devicePixels(QSizeF(logoBox, logoBox), m_ratio);
    // A picture asked for at 1920x1080 is dropped when the wall has since become 1280x720; the
    // resize has already requested the other size.
    if (!isSet(wanted) || *wanted != path || wantedSize != size) {
        co_return;
    }
    // With the ratio set, the image reports its size in the wall's units: a logo 300 pixels wide
    // at ratio 2 measures 150. A null picture is kept with its key as well, so an unreadable file
    // is not requested again until its path or size changes, and a wall without a background shows
    // the plain fill.
    picture.setDevicePixelRatio(m_ratio);
    if (background) {
        m_background = std::move(picture);
        m_backgroundKey = pictureKey(path, size);
    } else {
        m_logo = std::move(picture);
        m_logoKey = pictureKey(path, size);
    }
    emit updateRequested();
}

// The hero's place is a parameter because ensureLayout() asks before m_layout is renewed, when
// m_layout.heroRect still belongs to the previous layout.
QList<QRectF> LiveWallScene::keepOuts(const QRectF& hero) const {
    QList<QRectF> areas;
    // The whole logo box is reserved as soon as a path is set, so the cards need not move when the
    // picture arrives.
    if (isSet(m_inputs.design.logoPath)) {
        areas.append(QRectF(m_size.width() - logoMargin - logoBox, logoMargin, logoBox, logoBox));
    }
    const LiveWallJoinCodePanel::Placement code = m_joinCodePanel.placement(joinCodeWall(), hero);
    if (code.modulePixels > 0) {
        areas.append(
            QRectF(QPointF(code.panel.topLeft()) / m_ratio, QSizeF(code.panel.size()) / m_ratio));
    }
    return areas;
}

void LiveWallScene::ensureLayout() {
    LiveWallLayoutInput input;
    input.wallSize = m_size;
    input.framed = isSet(m_inputs.design.framePath);
    if (m_feed.frameCanvasSize()) {
        input.frameCanvasSize = QSizeF(*m_feed.frameCanvasSize());
    }
    input.nameYAdjustment = m_inputs.design.nameYAdjustment;
    input.messageYAdjustment = m_inputs.design.messageYAdjustment;
    // The order matters: the hero's place follows from the fields filled in above, the join code's
    // place from the hero, and the key below from the resulting areas.
    input.keepOuts = keepOuts(LiveWallLayout::heroRectFor(input));
    const LayoutKey key{
        m_feed.listVersion(),     m_size,          m_feed.layoutCache().generation(),
        m_feed.frameCanvasSize(), m_inputsVersion, input.keepOuts};
    // Most frames of an animation end here, so they cost no layout and start no drawing.
    if (key == m_layoutKey) {
        return;
    }
    m_layoutKey = key;

    m_records.clear();
    for (const LiveWallPhotoRecord& photo : m_feed.photos()) {
        input.photoPaths.append(photo.path);
        m_records.insert(photo.path, photo);
    }
    input.heroPath = m_feed.heroPath();
    input.heroChanged = m_feed.heroChanged();
    input.sizeRatios = m_feed.sizeRatios();
    input.listVersion = m_feed.listVersion();
    m_layout = LiveWallLayout::compute(input, m_feed.layoutCache());

    // Photos that left the wall give back their pictures and their animations.
    const QSet<QString> onWall(input.photoPaths.begin(), input.photoPaths.end());
    m_pictures->retainPhotos(onWall);
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        it = onWall.contains(it.key()) ? std::next(it) : m_cards.erase(it);
    }
    for (auto it = m_glides.begin(); it != m_glides.end();) {
        it = onWall.contains(it.key()) ? std::next(it) : m_glides.erase(it);
    }
    QSet<QString> scaleKeys;
    // Emptied before the new keys go in, so that a drawing finishing for a photo no longer on the
    // wall finds no entry in renderCard() and is dropped.
    m_wantedKeys.clear();
    // Newest first, so the new hero is drawn before anything else.
    for (auto card = m_layout.cards.crbegin(); card != m_layout.cards.crend(); ++card) {
        scaleKeys.insert(card->motion.scaleKey);
        const LiveWallCardRequest request = requestFor(*card);
        const QString wanted = request.key();
        m_wantedKeys.insert(card->path, wanted);
        const auto held = m_cards.constFind(card->path);
        // A drawing starts when the card has no picture or one for another look, unless the same
        // drawing is already under way. Several layouts in a row therefore do not queue it twice.
        if ((held == m_cards.constEnd() || held->key != wanted) && !m_pending.contains(wanted)) {
            QCoro::connect(renderCard(request), this, [] {});
        }
    }
    // A start lives as long as some card carries its key. Dropping the others lets a key that
    // returns play its animation from the beginning.
    for (auto it = m_scaleStarts.begin(); it != m_scaleStarts.end();) {
        it = scaleKeys.contains(it.key()) ? std::next(it) : m_scaleStarts.erase(it);
    }
}

// Collects by value what the drawing needs, since a pool thread uses the request while the scene
// may move on. The styles scale with the card's unit, so the text grows and shrinks with its card.
LiveWallCardRequest LiveWallScene::requestFor(const LiveWallPlacedCard& card) const {
    const LiveWallPhotoRecord record = m_records.value(card.path);
    LiveWallCardRequest request;
    request.path = card.path;
    request.modifiedStamp = record.modifiedStamp;
    request.guestName = record.guestName;
    request.guestMessage = record.guestMessage;
    request.geometry = card.geometry;
    request.shape = LiveWallPhotoShape::forShape(m_shape, card.geometry.photoExtent,
                                                 m_inputs.design.customShapePath);
    if (isSet(m_inputs.design.framePath)) {
        request.framePath = m_inputs.design.framePath;
    }
    request.nameStyle = DesignGuestText::nameStyle(
        m_inputs.design.nameFontFamily, m_inputs.design.nameTextColor, card.geometry.unit);
    request.messageStyle = DesignGuestText::messageStyle(
        m_inputs.design.messageFontFamily, m_inputs.design.messageTextColor, card.geometry.unit);
    request.devicePixelRatio = m_ratio;
    return request;
}

QCoro::Task<> LiveWallScene::renderCard(LiveWallCardRequest request) {
    const QPointer<LiveWallScene> self(this);
    const QString key = request.key();
    // A QCoro task runs at once up to its first wait, so the key is already here when
    // ensureLayout() looks at its next card.
    m_pending.insert(key);
    auto work = [pictures = m_pictures, alive = m_alive, request] {
        if (!alive->load()) {
            return LiveWallCardPicture();
        }
        return LiveWallCardPainter::render(request, *pictures);
    };
    LiveWallCardPicture picture = co_await runInBackground(std::move(work), cardDrawingPool());
    if (!self) {
        co_return;
    }
    // Taken out before any of the exits below, so that the same look can be drawn again even if
    // this result is thrown away.
    m_pending.remove(key);
    // A picture for a look the card no longer has still beats none while the right one is
    // drawn, but never replaces the right one.
    const auto wanted = m_wantedKeys.constFind(request.path);
    if (wanted == m_wantedKeys.constEnd()) {
        co_return;
    }
    const auto held = m_cards.constFind(request.path);
    // Say the card wants look B and holds A: a late picture of look C may replace A, but once B is
    // held C is dropped. B itself is accepted in either case.
    if (*wanted == key || held == m_cards.constEnd() || held->key != *wanted) {
        m_cards.insert(request.path, std::move(picture));
        emit updateRequested();
    }
}

// Called only for a card that has a picture, so a glide starts with the first frame that can show
// it and not while the drawing is still under way.
QPointF LiveWallScene::glidePosition(const LiveWallPlacedCard& card, qint64 nowMs) {
    const QPointF target = card.rect.topLeft();
    // For a card at rest both ends are the target, so the result is the target whatever the
    // progress.
    const auto current = [nowMs](const Glide& glide) {
        const double t = LiveWallCardMotion::eased(progressOf(glide.start, nowMs));
        return glide.from + (glide.to - glide.from) * t;
    };
    // An unknown card starts at its target, or glides there from moveFrom. A known card whose
    // target changed glides on from where it is now: halfway from 0 to 100 with a new target of
    // 300, it restarts at 50 and does not jump. An unchanged target leaves the glide running.
    auto it = m_glides.find(card.path);
    if (it == m_glides.end()) {
        Glide glide{target, target, -1};
        if (card.motion.animatesPosition && card.motion.moveFrom) {
            glide = {*card.motion.moveFrom, target, nowMs};
        }
        it = m_glides.insert(card.path, glide);
    } else if (it->to != target) {
        *it = card.motion.animatesPosition ? Glide{current(*it), target, nowMs}
                                           : Glide{target, target, -1};
    }
    return current(*it);
}

void LiveWallScene::paint(QPainter& painter, qint64 nowMs) {
    const QRectF area(QPointF(0, 0), m_size);
    // Emptied before the early return, so a wall without area reports no painted cards.
    m_paintedPaths.clear();
    if (area.isEmpty()) {
        return;
    }
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    if (!m_background.isNull()) {
        QBrush brush(m_background);
        // The background holds device pixels, and the transform brings it to the wall's units:
        // 3840 pixels at ratio 2 span 1920. Used as a brush, it is cut to the rounded outline
        // without a clip.
        brush.setTransform(QTransform::fromScale(1 / m_ratio, 1 / m_ratio));
        painter.setBrush(brush);
    } else {
        painter.setBrush(LiveWallPalette::wallFill());
    }
    painter.drawRoundedRect(area, cornerRadius, cornerRadius);
    painter.setBrush(Qt::NoBrush);

    // Must come before anything below that reads m_layout: the cards, the invitation and the join
    // code's placement beside the hero.
    ensureLayout();
    if (invites()) {
        paintInvitation(painter);
    } else if (m_feed.photos().isEmpty()) {
        paintWaiting(painter, area);
    } else {
        painter.save();
        painter.setClipRect(area);
        // Painted in list order, so a later card covers an earlier one.
        for (const LiveWallPlacedCard& card : m_layout.cards) {
            paintCard(painter, card, nowMs);
        }
        painter.restore();
    }

    // Logo and join code come after the cards and stay on top of them, also while a card glides
    // past. A logo narrower than its box sits against the right margin.
    if (!m_logo.isNull()) {
        const QSizeF logo = m_logo.deviceIndependentSize();
        painter.drawImage(QPointF(m_size.width() - logoMargin - logo.width(), logoMargin), m_logo);
    }
    m_joinCodePanel.paint(painter, m_joinCodePanel.placement(joinCodeWall(), m_layout.heroRect),
                          m_ratio);
    painter.restore();
}

std::pair<double, double> LiveWallScene::scaleAndOpacity(const LiveWallPlacedCard& card,
                                                         qint64 nowMs) {
    if (card.motion.scale == LiveWallCardMotion::Scale::None) {
        return {1, 1};
    }
    auto started = m_scaleStarts.find(card.motion.scaleKey);
    // The clock starts at the first paint with a picture, so the entrance is not used up while the
    // card is being drawn. It belongs to the scale key, not the path: a new key on the same photo
    // plays again.
    if (started == m_scaleStarts.end()) {
        started = m_scaleStarts.insert(card.motion.scaleKey, nowMs);
    }
    const double progress = progressOf(*started, nowMs);
    return {card.motion.scaleAt(progress), card.motion.opacityAt(progress)};
}

void LiveWallScene::paintCard(QPainter& painter, const LiveWallPlacedCard& card, qint64 nowMs) {
    const auto held = m_cards.constFind(card.path);
    if (held == m_cards.constEnd() || held->image.isNull()) {
        // Not drawn yet: the card enters once its picture is ready.
        return;
    }
    const LiveWallCardPicture& picture = *held;
    const QPointF position = glidePosition(card, nowMs);
    const auto [scale, opacity] = scaleAndOpacity(card, nowMs);
    // A fully transparent card counts as painted although nothing is drawn; its animation has
    // begun above.
    if (opacity <= 0) {
        m_paintedPaths.append(card.path);
        return;
    }
    const QSizeF cardSize = card.geometry.cardSize;
    const QRectF target = pictureRect(picture, cardSize);
    const bool exactSize = target.size() == picture.image.deviceIndependentSize();

    // At rest the picture lands on whole device pixels, as sharp as it was drawn.
    const bool atRest = scale == 1 && exactSize;
    QTransform placement;
    QRectF drawn;
    // Only scale and size decide here, so a card gliding at full scale comes this way too and
    // moves in whole device pixels. At ratio 1.5 an x of 10.1 is 15.15 pixels, rounded to 15 and
    // so placed at 10.
    if (atRest) {
        const QPointF topLeft = position + target.topLeft();
        drawn = QRectF(QPointF(std::round(topLeft.x() * m_ratio) / m_ratio,
                               std::round(topLeft.y() * m_ratio) / m_ratio),
                       target.size());
    } else {
        // Moving to the origin, scaling and moving back keeps the origin fixed: with an origin of
        // 50 and scale 0.5, the card's left edge lands 25 from its position and the origin stays
        // at 50.
        const QPointF origin = card.motion.scaleOrigin(cardSize);
        placement.translate(position.x() + origin.x(), position.y() + origin.y());
        placement.scale(scale, scale);
        placement.translate(-origin.x(), -origin.y());
        drawn = placement.mapRect(target);
    }

    painter.save();
    if (reachesCorner(drawn)) {
        // Only a card reaching into a corner is cut to the rounded outline; the others keep the
        // plain clip, which is far cheaper to draw through.
        QPainterPath outline;
        outline.addRoundedRect(QRectF(QPointF(0, 0), m_size), cornerRadius, cornerRadius);
        // Replaces the plain clip set in paint() until the restore below. The outline is in wall
        // coordinates, so it has to be set before the card's transform.
        painter.setClipPath(outline);
    }
    painter.setOpacity(opacity);
    if (atRest) {
        painter.drawImage(drawn.topLeft(), picture.image);
    } else {
        // Combined with the transform the painter already has, so whatever the caller set up still
        // applies.
        painter.setTransform(placement, true);
        painter.drawImage(target, picture.image);
    }
    painter.restore();
    m_paintedPaths.append(card.path);
}

void LiveWallScene::paintWaiting(QPainter& painter, const QRectF& area) const {
    constexpr double iconSize = 55;
    constexpr double gap = 10;
    QFont title = painter.font();
    title.setPixelSize(18);
    title.setBold(true);
    QFont line = painter.font();
    line.setPixelSize(14);
    const QString titleText = QStringLiteral("Live Wall Preview");
    const QString lineText = QStringLiteral("Waiting for guest photos...");
    const QFontMetricsF titleMetrics(title);
    const QFontMetricsF lineMetrics(line);
    // Icon, gap, title, half a gap and line are centred as one block: with text heights of 22 and
    // 17 it is 109 high and starts 54.5 above the middle.
    const double height = iconSize + gap + titleMetrics.height() + gap / 2 + lineMetrics.height();
    double top = area.center().y() - height / 2;
    paintPhotoLibraryIcon(painter,
                          QRectF(area.center().x() - iconSize / 2, top, iconSize, iconSize),
                          LiveWallPalette::waitingIcon());
    top += iconSize + gap;
    painter.setFont(title);
    painter.setPen(LiveWallPalette::waitingTitle());
    painter.drawText(QRectF(area.left(), top, area.width(), titleMetrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop, titleText);
    top += titleMetrics.height() + gap / 2;
    painter.setFont(line);
    painter.setPen(LiveWallPalette::waitingLine());
    painter.drawText(QRectF(area.left(), top, area.width(), lineMetrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop, lineText);
}

// Tests the squares that enclose the four rounded corners, so a card may be clipped to the outline
// without quite touching the curve. Merely sharing an edge with a square does not count.
bool LiveWallScene::reachesCorner(const QRectF& rect) const {
    const QSizeF corner(cornerRadius, cornerRadius);
    for (const QPointF& topLeft :
         {QPointF(0, 0), QPointF(m_size.width() - cornerRadius, 0),
          QPointF(0, m_size.height() - cornerRadius),
          QPointF(m_size.width() - cornerRadius, m_size.height() - cornerRadius)}) {
        if (rect.intersects(QRectF(topLeft, corner))) {
            return true;
        }
    }
    return false;
}

// The picture's place relative to its card. Drawn for a card 100 wide and shown at 200, an offset
// of -5 becomes -10 and the width doubles. An empty drawn size falls back to factor 1, which
// avoids a division by zero.
QRectF LiveWallScene::pictureRect(const LiveWallCardPicture& picture, QSizeF cardSize) {
    // A stand-in picture drawn for another size of the card is stretched to this one.
    const double sx =
        picture.cardSize.width() > 0 ? cardSize.width() / picture.cardSize.width() : 1;
    const double sy =
        picture.cardSize.height() > 0 ? cardSize.height() / picture.cardSize.height() : 1;
    const QSizeF imageSize = picture.image.deviceIndependentSize();
    return QRectF(picture.offset.x() * sx, picture.offset.y() * sy, imageSize.width() * sx,
                  imageSize.height() * sy);
}

// The part of the wall the running animations can touch, empty when none runs. Cards without a
// picture are left out, as paintCard() draws nothing for them.
QRectF LiveWallScene::animationArea(qint64 nowMs) const {
    QRectF area;
    for (const LiveWallPlacedCard& card : m_layout.cards) {
        const auto glide = m_glides.constFind(card.path);
        const bool gliding = glide != m_glides.constEnd() && glide->start >= 0 &&
                             progressOf(glide->start, nowMs) < 1;
        const auto scaleStart = m_scaleStarts.constFind(card.motion.scaleKey);
        const bool scaling = card.motion.scale != LiveWallCardMotion::Scale::None &&
                             scaleStart != m_scaleStarts.constEnd() &&
                             progressOf(*scaleStart, nowMs) < 1;
        const auto held = m_cards.constFind(card.path);
        if ((!gliding && !scaling) || held == m_cards.constEnd()) {
            continue;
        }
        const QRectF picture = pictureRect(*held, card.geometry.cardSize);
        const QPointF origin = card.motion.scaleOrigin(card.geometry.cardSize);
        // Position and scale both run linearly in the eased time, so every edge does too: the
        // card stays within what its first and last frames cover.
        const auto placed = [&](QPointF position, double scale) {
            // The same mapping as the transform in paintCard(): with an origin of 50 and scale
            // 0.5, a picture edge at -10 lies 20 from the card's position. The two have to change
            // together.
            return QRectF(position + origin + (picture.topLeft() - origin) * scale,
                          picture.size() * scale);
        };
        const QPointF to = card.rect.topLeft();
        // A card that only scales has its target at both ends, and one that only glides has scale
        // 1 at both.
        const QPointF from = gliding ? glide->from : to;
        area |= placed(from, scaling ? card.motion.scaleAt(0) : 1.0);
        area |= placed(to, 1.0);
    }
    return area;
}

// Tells whether another frame is needed. A card still waiting for its first picture has no start
// recorded and does not count; renderCard() asks for the paint that begins its animation.
bool LiveWallScene::isAnimating(qint64 nowMs) const {
    for (const Glide& glide : m_glides) {
        if (glide.start >= 0 && progressOf(glide.start, nowMs) < 1) {
            return true;
        }
    }
    // No test for negative starts is needed here, because only real times are put into this map.
    for (const qint64 start : m_scaleStarts) {
        if (progressOf(start, nowMs) < 1) {
            return true;
        }
    }
    return false;
}

} // namespace glimmora
