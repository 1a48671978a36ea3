/*
 * Lays out the operator's start screen: a top bar, then a scrolling body with the product mark and
 * two action cards. The build methods run once from the constructor and leave behind the layouts
 * that updateResponsiveLayout() later adjusts, so they must run before it. After that, each resize
 * only changes margins and the direction of the cards, and no widget is rebuilt. Clicks leave the
 * page as signals; it opens nothing itself.
 */
#include "ui/home/operator_home_page.h"

#include "ui/home/start_action_card.h"
#include "ui/kit/centred_column.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/page_chrome.h"
#include "ui/kit/theme.h"
#include "ui/kit/ui_resources.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>

namespace glimmora {

namespace {

// Takes the font by value and returns the changed copy, so the caller's font keeps its spacing.
// The spacing is an absolute distance added between letters, not a percentage.
QFont spaced(QFont font, qreal spacing) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

} // namespace

OperatorHomePage::OperatorHomePage(QWidget* parent) : QWidget(parent) {
    // Comes before anything is built, because buildHero() loads its symbol from the ":/" resources
    // and would get a null pixmap if they were not registered yet.
    initUiResources();
    setObjectName(QStringLiteral("operatorHomePage"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildTopBar());

    root->addWidget(PageChrome::divider(this));

    // The stretch gives the body all the height that the bar and the divider leave.
    root->addWidget(buildBody(), 1);
    // The start cards come first for the keyboard; the settings button after them.
    setTabOrder(m_loadCard, m_aiGateway);
    // Applies the margins and the card direction once for the starting width; it needs the layouts
    // set by both build calls above.
    updateResponsiveLayout();
}

QWidget* OperatorHomePage::buildTopBar() {
    // Also hands back the bar's layout through the second argument. It is kept as a member because
    // its side margins change with the page width.
    QWidget* bar = PageChrome::topBar(this, &m_topBarLayout);
    m_topBarLayout->setSpacing(10);
    const QFont barFont = Theme::font(15, QFont::Normal);
    m_topBarLayout->addWidget(PageChrome::label(QStringLiteral("GLIMMORA"),
                                                spaced(Theme::font(15, QFont::Bold), 1.5),
                                                Theme::textPrimary, bar));
    m_topBarLayout->addWidget(
        PageChrome::label(QStringLiteral("/"), barFont, Theme::textFaint, bar));
    m_topBarLayout->addWidget(PageChrome::label(tr("Operator"), barFont, Theme::textMuted, bar));
    m_topBarLayout->addStretch(1);
    // The build's version, so that an operator on the phone to support can read it out.
    if (const QString version = QCoreApplication::applicationVersion(); !version.isEmpty()) {
        auto* versionLabel = PageChrome::label(QStringLiteral("Version ") + version,
                                               Theme::font(12), Theme::textFaint, bar);
        versionLabel->setObjectName(QStringLiteral("appVersion"));
        m_topBarLayout->addWidget(versionLabel);
        m_topBarLayout->addSpacing(6);
    }
    // The dashboard's buttons' look: the stock button would be the one odd control here.
    m_aiGateway = new DashboardButton(tr("AI GATEWAY"), QStringLiteral("auto_awesome"),
                                      DashboardButtonKind::Secondary, bar);
    m_aiGateway->setObjectName(QStringLiteral("aiGatewayButton"));
    m_aiGateway->setToolTip(tr("Gateway address and account key for AI styles"));
    m_aiGateway->setCursor(Qt::PointingHandCursor);
    m_aiGateway->setAction([this] { emit aiGatewaySettingsRequested(); });
    m_topBarLayout->addWidget(m_aiGateway);
    return bar;
}

QWidget* OperatorHomePage::buildBody() {
    m_scrollArea = new QScrollArea(this);
    // Tab goes from control to control; the page scrolls to the one that takes the keyboard.
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->setObjectName(QStringLiteral("homeScrollArea"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // The body is resized with the viewport instead of keeping its own width, which is why the
    // horizontal scroll bar can be turned off below.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the body fills its background, so what the page paints behind them
    // stays visible.
    m_scrollArea->viewport()->setAutoFillBackground(false);

    // The content follows the viewport's width.
    m_body = new CentredColumn(maxContentWidth, m_scrollArea);
    m_body->setAutoFillBackground(false);

    auto* column = new QWidget(m_body);
    column->setObjectName(QStringLiteral("homeColumn"));
    QSizePolicy columnPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Tells the surrounding layout that the column's height depends on its width, as wrapped text
    // needs more height when the page gets narrower.
    columnPolicy.setHeightForWidth(true);
    column->setSizePolicy(columnPolicy);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(buildHero());
    columnLayout->addSpacing(44);

    auto* question =
        PageChrome::label(tr("What would you like to do?"), Theme::font(18, QFont::DemiBold),
                          Theme::textPrimary, column);
    question->setAlignment(Qt::AlignHCenter);
    columnLayout->addWidget(question);
    columnLayout->addSpacing(24);

    m_createCard = new StartActionCard(StartActionCard::Kind::Primary, QStringLiteral("add"),
                                       tr("Create Event"),
                                       tr("Set up a new event and its experience."), column);
    m_createCard->setObjectName(QStringLiteral("createEventCard"));
    m_loadCard =
        new StartActionCard(StartActionCard::Kind::Secondary, QStringLiteral("folder_open"),
                            tr("Load Event"), tr("Open an existing event."), column);
    m_loadCard->setObjectName(QStringLiteral("loadEventCard"));
    connect(m_createCard, &QAbstractButton::clicked, this, &OperatorHomePage::createEventRequested);
    connect(m_loadCard, &QAbstractButton::clicked, this, &OperatorHomePage::loadEventRequested);

    // The direction here is only a starting value; updateResponsiveLayout() sets the real one
    // before the constructor ends.
    m_cardsLayout = new QBoxLayout(QBoxLayout::TopToBottom);
    m_cardsLayout->setSpacing(16);
    // Equal stretch factors give both cards the same share of the row when they stand side by
    // side.
    m_cardsLayout->addWidget(m_createCard, 1);
    m_cardsLayout->addWidget(m_loadCard, 1);
    columnLayout->addLayout(m_cardsLayout);

    // Equal stretch above and below centres the column while the window is tall enough.
    m_body->addStretch(1);
    m_body->addColumn(column);
    m_body->addStretch(1);

    // The scroll area takes ownership of the body here, once its content is complete.
    m_scrollArea->setWidget(m_body);
    return m_scrollArea;
}

QWidget* OperatorHomePage::buildHero() {
    // The page is the parent only at first: adding the hero to the column's layout moves it under
    // the column.
    auto* hero = new QWidget(this);
    auto* layout = new QVBoxLayout(hero);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* symbol = new QLabel(hero);
    symbol->setObjectName(QStringLiteral("productSymbol"));
    symbol->setFixedSize(symbolSide, symbolSide);
    // The application's ratio is the highest among the screens, so the symbol has enough pixels
    // for the sharpest one.
    const qreal dpr = qApp->devicePixelRatio();
    QPixmap pixmap(QStringLiteral(":/branding/glimmora_symbol.png"));
    // If the image cannot be loaded, the label stays empty but keeps its fixed size, so the text
    // below does not move.
    if (!pixmap.isNull()) {
        // Scaled to device pixels and then marked with the ratio. At a ratio of 2 the 52-unit
        // symbol becomes a bitmap of up to 104 pixels a side, still drawn at 52. Without the mark
        // it would count as 104 units wide and not fit its label.
        pixmap = pixmap.scaled(QSize(symbolSide, symbolSide) * dpr, Qt::KeepAspectRatio,
                               Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(dpr);
        symbol->setPixmap(pixmap);
    }
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    auto* name =
        PageChrome::label(QStringLiteral("GLIMMORA"), spaced(Theme::font(40, QFont::Bold), 3),
                          Theme::textPrimary, hero);
    name->setObjectName(QStringLiteral("productName"));
    name->setAlignment(Qt::AlignHCenter);
    layout->addWidget(name);
    layout->addSpacing(6);

    auto* byline = PageChrome::label(QStringLiteral("by ORVANTA"), spaced(Theme::font(12), 1.5),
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

// Derives the margin first, then the content width, then the card direction. At a page width of
// 800 the margin is 40 and 720 remain, which is not more than 720, so the cards are stacked; at
// 801 they stand side by side. From 980 on the content stays at 900. At 680 the wider margin cuts
// the content from 639 to 600, but both are well under the limit, so the cards do not change
// there.
void OperatorHomePage::updateResponsiveLayout() {
    // Decided from the page width, not the viewport, so a scroll bar
    // appearing cannot flip the arrangement back and forth.
    m_margin = width() >= wideMarginMinWidth ? wideMargin : narrowMargin;
    const int available = std::min(maxContentWidth, width() - 2 * m_margin);
    m_sideBySide = available > sideBySideMinWidth;

    m_topBarLayout->setContentsMargins(m_margin, 0, m_margin, 0);
    m_body->setInsets(m_margin, 36, 36);
    // Changing the direction rearranges the cards already in the layout, so they keep their state
    // and keyboard focus.
    m_cardsLayout->setDirection(m_sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

} // namespace glimmora
