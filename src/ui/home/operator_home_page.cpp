#include "ui/home/operator_home_page.h"

#include "ui/kit/start_action_card.h"
#include "ui/kit/theme.h"
#include "ui/kit/ui_resources.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>

namespace glimmora {

namespace {

constexpr int topBarHeight = 64;

QLabel* makeLabel(const QString& text, const QFont& font, QRgb color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::color(color));
    label->setPalette(palette);
    return label;
}

QFont spaced(QFont font, qreal spacing) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

} // namespace

OperatorHomePage::OperatorHomePage(QWidget* parent) : QWidget(parent) {
    initUiResources();
    setObjectName(QStringLiteral("operatorHomePage"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildTopBar());

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, Theme::color(Theme::divider));
    divider->setPalette(dividerPalette);
    root->addWidget(divider);

    root->addWidget(buildBody(), 1);
    // The start cards come first for the keyboard; the settings button after them.
    setTabOrder(loadCard, aiGateway);
    updateResponsiveLayout();
}

QWidget* OperatorHomePage::buildTopBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setFixedHeight(topBarHeight);
    topBarLayout = new QHBoxLayout(bar);
    topBarLayout->setSpacing(10);
    const QFont barFont = Theme::font(15, QFont::Normal);
    topBarLayout->addWidget(makeLabel(QStringLiteral("GLIMMORA"),
                                      spaced(Theme::font(15, QFont::Bold), 1.5), Theme::textPrimary,
                                      bar));
    topBarLayout->addWidget(makeLabel(QStringLiteral("/"), barFont, Theme::textFaint, bar));
    topBarLayout->addWidget(makeLabel(tr("Operator"), barFont, Theme::textMuted, bar));
    topBarLayout->addStretch(1);
    aiGateway = new QPushButton(tr("AI Gateway"), bar);
    aiGateway->setObjectName(QStringLiteral("aiGatewayButton"));
    aiGateway->setToolTip(tr("Gateway address and account key for AI styles"));
    aiGateway->setCursor(Qt::PointingHandCursor);
    connect(aiGateway, &QPushButton::clicked, this, &OperatorHomePage::aiGatewaySettingsRequested);
    topBarLayout->addWidget(aiGateway);
    return bar;
}

QWidget* OperatorHomePage::buildBody() {
    scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("homeScrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setWidgetResizable(true);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->viewport()->setAutoFillBackground(false);

    auto* content = new QWidget(scrollArea);
    content->setAutoFillBackground(false);
    // The content follows the viewport's width; its insets centre the column.
    content->installEventFilter(this);
    bodyContent = content;
    bodyLayout = new QVBoxLayout(content);
    bodyLayout->setSpacing(0);

    auto* column = new QWidget(content);
    column->setObjectName(QStringLiteral("homeColumn"));
    column->setMaximumWidth(maxContentWidth);
    QSizePolicy columnPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    columnPolicy.setHeightForWidth(true);
    column->setSizePolicy(columnPolicy);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(buildHero());
    columnLayout->addSpacing(44);

    auto* question = makeLabel(tr("What would you like to do?"), Theme::font(18, QFont::DemiBold),
                               Theme::textPrimary, column);
    question->setAlignment(Qt::AlignHCenter);
    columnLayout->addWidget(question);
    columnLayout->addSpacing(24);

    createCard = new StartActionCard(StartActionCard::Kind::Primary,
                                     QStringLiteral(":/icons/add.svg"), tr("Create Event"),
                                     tr("Set up a new event and its experience."), column);
    createCard->setObjectName(QStringLiteral("createEventCard"));
    loadCard = new StartActionCard(StartActionCard::Kind::Secondary,
                                   QStringLiteral(":/icons/folder_open.svg"), tr("Load Event"),
                                   tr("Open an existing event."), column);
    loadCard->setObjectName(QStringLiteral("loadEventCard"));
    connect(createCard, &QAbstractButton::clicked, this, &OperatorHomePage::createEventRequested);
    connect(loadCard, &QAbstractButton::clicked, this, &OperatorHomePage::loadEventRequested);

    cardsLayout = new QBoxLayout(QBoxLayout::TopToBottom);
    cardsLayout->setSpacing(16);
    cardsLayout->addWidget(createCard, 1);
    cardsLayout->addWidget(loadCard, 1);
    columnLayout->addLayout(cardsLayout);

    // Equal stretch above and below centres the column while the window is tall enough.
    bodyLayout->addStretch(1);
    bodyLayout->addWidget(column);
    bodyLayout->addStretch(1);

    scrollArea->setWidget(content);
    return scrollArea;
}

QWidget* OperatorHomePage::buildHero() {
    auto* hero = new QWidget(this);
    auto* layout = new QVBoxLayout(hero);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* symbol = new QLabel(hero);
    symbol->setObjectName(QStringLiteral("productSymbol"));
    symbol->setFixedSize(symbolSide, symbolSide);
    const qreal dpr = qApp->devicePixelRatio();
    QPixmap pixmap(QStringLiteral(":/branding/glimmora_symbol.png"));
    if (!pixmap.isNull()) {
        pixmap = pixmap.scaled(QSize(symbolSide, symbolSide) * dpr, Qt::KeepAspectRatio,
                               Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(dpr);
        symbol->setPixmap(pixmap);
    }
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    auto* name = makeLabel(QStringLiteral("GLIMMORA"), spaced(Theme::font(40, QFont::Bold), 3),
                           Theme::textPrimary, hero);
    name->setObjectName(QStringLiteral("productName"));
    name->setAlignment(Qt::AlignHCenter);
    layout->addWidget(name);
    layout->addSpacing(6);

    auto* byline = makeLabel(QStringLiteral("by ORVANTA"), spaced(Theme::font(12), 1.5),
                             Theme::textFaint, hero);
    byline->setObjectName(QStringLiteral("byline"));
    byline->setAlignment(Qt::AlignHCenter);
    layout->addWidget(byline);
    return hero;
}

void OperatorHomePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateResponsiveLayout();
}

bool OperatorHomePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bodyContent && event->type() == QEvent::Resize)
        updateBodyInsets();
    return QWidget::eventFilter(watched, event);
}

void OperatorHomePage::updateBodyInsets() {
    // Box layouts put a width-capped widget on the left, so the column is
    // centred with the side insets instead.
    const int spare = std::max(0, bodyContent->width() - 2 * margin - maxContentWidth);
    const QMargins insets(margin + spare / 2, 36, margin + spare - spare / 2, 36);
    if (bodyLayout->contentsMargins() != insets)
        bodyLayout->setContentsMargins(insets);
}

void OperatorHomePage::updateResponsiveLayout() {
    // Decided from the page width, not the viewport, so a scroll bar
    // appearing cannot flip the arrangement back and forth.
    margin = width() >= wideMarginMinWidth ? wideMargin : narrowMargin;
    const int available = std::min(maxContentWidth, width() - 2 * margin);
    sideBySide = available > sideBySideMinWidth;

    topBarLayout->setContentsMargins(margin, 0, margin, 0);
    updateBodyInsets();
    cardsLayout->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

} // namespace glimmora
