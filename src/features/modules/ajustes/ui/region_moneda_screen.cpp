/*
 * Lets the user pick country, time zone, currency and the way amounts are written, and saves a
 * pick at once. The handlers build a complete AjustesLocalizacion, not just the changed field, and
 * pass it to save(), which keeps a single waiting value. runSaves() sends it to the server first
 * and applies it to the notifier only if that worked. The notifier's changed signal then runs
 * rebuild(), which marks the selected boxes from the stored value. While the notifier has no
 * value, a spinner stands in for the page.
 */
#include "features/modules/ajustes/ui/region_moneda_screen.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"
#include "features/modules/ajustes/models/ajustes_textos.h"
#include "features/modules/ajustes/ui/widgets/ajustes_components.h"
#include "models/auth_models.h"
#include "services/auth/auth_service.h"
#include "services/storage/storage_service.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

// The table is built on first use and lives until the program ends, so the returned reference
// stays valid. Its order is the order of the cells in the grid, and the code is the key: it is
// what gets saved and what is compared with the current currency. CRC and EUR show their code
// where others show a symbol.
const QList<CurrencyOption> &currencyOptions()
{
    static const QList<CurrencyOption> table{
        {QStringLiteral("PEN"), QStringLiteral("Sol peruano"), QStringLiteral("S/")},
        {QStringLiteral("USD"), QStringLiteral("Dolar estadounidense"), QStringLiteral("$")},
        {QStringLiteral("MXN"), QStringLiteral("Peso mexicano"), QStringLiteral("$")},
        {QStringLiteral("COP"), QStringLiteral("Peso colombiano"), QStringLiteral("$")},
        {QStringLiteral("CLP"), QStringLiteral("Peso chileno"), QStringLiteral("$")},
        {QStringLiteral("ARS"), QStringLiteral("Peso argentino"), QStringLiteral("$")},
        {QStringLiteral("BRL"), QStringLiteral("Real brasileno"), QStringLiteral("R$")},
        {QStringLiteral("UYU"), QStringLiteral("Peso uruguayo"), QStringLiteral("$")},
        {QStringLiteral("PYG"), QStringLiteral("Guarani"), QStringLiteral("Gs")},
        {QStringLiteral("BOB"), QStringLiteral("Boliviano"), QStringLiteral("Bs")},
        {QStringLiteral("CRC"), QStringLiteral("Colon costarricense"), QStringLiteral("CRC")},
        {QStringLiteral("DOP"), QStringLiteral("Peso dominicano"), QStringLiteral("RD$")},
        {QStringLiteral("GTQ"), QStringLiteral("Quetzal"), QStringLiteral("Q")},
        {QStringLiteral("HNL"), QStringLiteral("Lempira"), QStringLiteral("L")},
        {QStringLiteral("NIO"), QStringLiteral("Cordoba"), QStringLiteral("C$")},
        {QStringLiteral("PAB"), QStringLiteral("Balboa"), QStringLiteral("B/.")},
        {QStringLiteral("VES"), QStringLiteral("Bolivar"), QStringLiteral("Bs.")},
        {QStringLiteral("EUR"), QStringLiteral("Euro"), QStringLiteral("EUR")},
    };
    return table;
}

namespace {

// A painted, checkable box: the country card, the zone row and the currency cell.
class RegionBox : public QAbstractButton
{
public:
    enum class Kind { country, zone, currency };
    // The first string becomes the button's text, which is both painted and given to screen
    // readers; for a currency, rebuild() also compares it with the saved code. The second is
    // painted only for a currency, as its symbol.
    RegionBox(Kind kind, QString first, QString second, QWidget *parent)
        : QAbstractButton(parent), m_kind(kind), m_second(std::move(second))
    {
        setText(first);
        setAccessibleName(first);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        followKorvanTheme(this, [this] { update(); });
    }
    AjustesCountryFlag *flag = nullptr;
    QSize sizeHint() const override
    {
        if (m_kind == Kind::zone)
            return {200, 48};
        if (m_kind == Kind::currency)
            return {74, 55};
        return {110, 124};
    }
    // A currency cell may shrink below its hint so that a whole row fits a narrow page: four cells
    // of 48 with three gaps of 8 need 216 pixels.
    QSize minimumSizeHint() const override { return m_kind == Kind::currency ? QSize(48, 36) : sizeHint(); }
    bool hasHeightForWidth() const override { return m_kind == Kind::currency; }
    // Keeps a currency cell about 1.35 times as wide as it is high: a width of 100 gives a height
    // of 74, the fraction being dropped.
    int heightForWidth(int w) const override { return int(w / 1.35); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KorvanThemeData t = KorvanTheme::of(this);
        const KorvanColorScheme &s = t.scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        switch (m_kind) {
        case Kind::country: {
            // The extra room of 8 below the card is for the glow of a selected card, which is the
            // same shape drawn 4 lower; it has to be painted first so that the card covers it.
            const QRectF card = r.adjusted(2, 2, -2, -8);
            if (on) {
                p.setPen(Qt::NoPen);
                p.setBrush(ajustesAlpha(s.primary, 0.3));
                p.drawRoundedRect(card.translated(0, 4), 20, 20);
            }
            p.setPen(on ? Qt::NoPen : QPen(ajustesAlpha(s.outlineVariant, 0.5), 1));
            p.setBrush(on ? s.primary : s.surfaceContainerHigh);
            p.drawRoundedRect(card, 20, 20);
            QFont f = t.text.labelLarge.withSize(12).withWeight(700).font(this);
            p.setFont(f);
            p.setPen(on ? s.onPrimary : s.onSurface);
            // The flag is a child widget over this area, so the name starts 52 below the card's
            // top: 14 of margin, 30 of flag and 8 of gap. On a box 110 wide the text gets 92.
            const QRectF text(card.left() + 6, card.top() + 14 + 30 + 8, card.width() - 12, card.height() - 52);
            const QFontMetrics fm(f);
            // The name may wrap onto two lines, so it is shortened only when longer than two text
            // widths, which is 184 for a width of 92. The first test skips the cut when the card
            // is too narrow to leave a positive text width.
            QString shown = text.width() > 0 && fm.horizontalAdvance(this->text()) > text.width() * 2
                ? fm.elidedText(this->text(), Qt::ElideRight, int(text.width() * 2))
                : this->text();
            p.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, shown);
            break;
        }
        case Kind::zone: {
            p.setPen(QPen(on ? s.primary : ajustesAlpha(s.outlineVariant, 0.5), 1));
            p.setBrush(on ? ajustesAlpha(s.primaryContainer, 0.4) : Qt::transparent);
            p.drawRoundedRect(r, 12, 12);
            MaterialIcons::paint(&p, QRectF(14, (height() - 20) / 2.0, 20, 20), QStringLiteral("public_rounded"),
                                 on ? s.primary : s.onSurfaceVariant);
            QFont f = t.text.bodyLarge.withWeight(on ? 700 : 400).font(this);
            p.setFont(f);
            p.setPen(s.onSurface);
            p.drawText(QRectF(46, 0, width() - 46 - 44, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
            if (on)
                MaterialIcons::paint(&p, QRectF(width() - 34, (height() - 20) / 2.0, 20, 20),
                                     QStringLiteral("check_circle_rounded"), s.primary);
            break;
        }
        case Kind::currency: {
            p.setPen(on ? QPen(s.primary, 2) : QPen(ajustesAlpha(s.outline, 0.4), 1));
            p.setBrush(on ? s.primaryContainer : Qt::transparent);
            p.drawRoundedRect(r, 12, 12);
            const QColor fg = on ? s.onPrimaryContainer : s.onSurface;
            QFont code = t.text.labelLarge.withSize(13).withWeight(700).font(this);
            QFont sym = t.text.bodySmall.withSize(12).font(this);
            const QFontMetrics cm(code);
            const QFontMetrics sm(sym);
            const int block = cm.height() + sm.height();
            // Code and symbol are centred as one block: with line heights of 16 and 15 in a cell
            // 55 high, the code starts at (55 - 31) / 2 = 12.
            const int top = (height() - block) / 2;
            p.setFont(code);
            p.setPen(fg);
            p.drawText(QRect(2, top, width() - 4, cm.height()), Qt::AlignCenter, cm.elidedText(text(), Qt::ElideRight, width() - 4));
            p.setFont(sym);
            p.setPen(on ? fg : s.onSurfaceVariant);
            p.drawText(QRect(2, top + cm.height(), width() - 4, sm.height()), Qt::AlignCenter,
                       sm.elidedText(m_second, Qt::ElideRight, width() - 4));
            break;
        }
        }
    }

private:
    Kind m_kind;
    QString m_second;
};

QString textoDe401()
{
    return QStringLiteral("Tu sesión ya no es válida. Vuelve a iniciar sesión para guardar la región.");
}

QCoro::Task<void> patchRemoto(QString baseUrl, std::chrono::milliseconds limit, AjustesLocalizacion v)
{
    const TokenPair tokens = co_await StorageService::getTokens();
    // With no access token, or a blank one, no request can be made for the user; the coroutine
    // then ends normally and not by an exception.
    if (!tokens.accessToken || tokens.accessToken->trimmed().isEmpty())
        co_return;
    const std::optional<QString> org = StorageService::getOrganizationId();
    const AuthService auth(baseUrl, limit);
    const QString modo = v.currencyDisplayMode() == CurrencyDisplayMode::isoCode ? QStringLiteral("iso") : QStringLiteral("symbol");
    co_await auth.patchMeLocalizacion(v.localeTag(), modo, v.currencyCode(), org, v.countryCode(), v.timezone(),
                                      *tokens.accessToken);
}

} // namespace

RegionMonedaScreen::RegionMonedaScreen(AjustesDeps deps, QWidget *parent)
    : QWidget(parent), m_deps(std::move(deps)), m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("regionMonedaScreen"));
    m_spinner = new QWidget(this);
    auto *sp = new QVBoxLayout(m_spinner);
    sp->addStretch();
    sp->addWidget(new CircularProgressIndicator, 0, Qt::AlignCenter);
    sp->addStretch();
    m_stack->addWidget(m_spinner);

    m_page = new QWidget(this);
    QVBoxLayout *column = ajustesScrollPage(m_page, QStringLiteral("regionScroll"));
    if (auto *scroll = m_page->findChild<QScrollArea *>(QStringLiteral("regionScroll")))
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(new AjustesSectionTitle(QStringLiteral("Países"), m_page));
    m_stripFrame = new QWidget(m_page);
    m_stripFrame->setObjectName(QStringLiteral("regionStripFrame"));
    m_stripFrame->setAttribute(Qt::WA_StyledBackground);
    auto *frameCol = new QVBoxLayout(m_stripFrame);
    frameCol->setContentsMargins(0, 0, 0, 0);
    m_strip = new QScrollArea(m_stripFrame);
    m_strip->setObjectName(QStringLiteral("regionStrip"));
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setWidgetResizable(true);
    auto *stripContent = new QWidget;
    m_stripRow = new QHBoxLayout(stripContent);
    m_stripRow->setContentsMargins(4, 4, 4, 4);
    m_strip->setWidget(stripContent);
    m_strip->viewport()->setAutoFillBackground(false);
    stripContent->setAutoFillBackground(false);
    frameCol->addWidget(m_strip);
    column->addWidget(m_stripFrame);
    // The cards are made in the order of supportedCountries(); rebuild() relies on that when it
    // uses an index in that list as an index in m_countryCards.
    const QList<CountryOption> countries = supportedCountries();
    for (const CountryOption &c : countries) {
        auto *card = new RegionBox(RegionBox::Kind::country, c.name, QString(), stripContent);
        card->setObjectName(QStringLiteral("pais_") + c.code);
        card->flag = new AjustesCountryFlag(c.code, QSize(40, 30), 8, card);
        // The country is captured by value because the loop's list is gone when the click comes.
        // Before a value is loaded there is nothing to take the display mode from, so the click
        // saves nothing.
        connect(card, &QAbstractButton::clicked, this, [this, c] {
            if (m_deps.localizacion && m_deps.localizacion->current())
                save(forCountry(c, *m_deps.localizacion->current()));
        });
        m_stripRow->addWidget(card);
        m_countryCards.append(card);
    }
    m_stripRow->addStretch(1);
    column->addSpacing(24);

    column->addWidget(new AjustesSectionTitle(QStringLiteral("Zona horaria"), m_page));
    m_zones = new QVBoxLayout;
    m_zones->setSpacing(8);
    column->addLayout(m_zones);
    column->addSpacing(24);

    column->addWidget(new AjustesSectionTitle(QStringLiteral("Moneda preferida"), m_page));
    m_grid = new QWidget(m_page);
    m_grid->setObjectName(QStringLiteral("regionMonedas"));
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(8);
    for (const CurrencyOption &k : currencyOptions()) {
        auto *cell = new RegionBox(RegionBox::Kind::currency, k.code, k.symbol, m_grid);
        cell->setObjectName(QStringLiteral("moneda_") + k.code);
        cell->setToolTip(k.name);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        cell->setSizePolicy(policy);
        const QString code = k.code;
        connect(cell, &QAbstractButton::clicked, this, [this, code] {
            if (!m_deps.localizacion || !m_deps.localizacion->current())
                return;
            const AjustesLocalizacion &s = *m_deps.localizacion->current();
            save(AjustesLocalizacion(s.countryCode(), s.localeTag(), s.timezone(), code, s.currencyDisplayMode()));
        });
        m_currencyCells.append(cell);
    }
    column->addWidget(m_grid);
    m_grid->installEventFilter(this);
    column->addSpacing(24);

    column->addWidget(new AjustesSectionTitle(QStringLiteral("Cómo mostrar los montos"), m_page));
    auto *hint = new QLabel(QStringLiteral("Símbolo local delante (p. ej. S/ 100) o código ISO 4217 (PEN 100)."), m_page);
    hint->setWordWrap(true);
    hint->setContentsMargins(8, 0, 8, 8);
    followKorvanTheme(hint, [hint] {
        const KorvanThemeData t = KorvanTheme::of(hint);
        t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(hint);
    });
    column->addWidget(hint);
    m_display = new AjustesChoiceRow(
        {{QStringLiteral("attach_money_rounded"), QStringLiteral("Símbolo"), nullptr, QStringLiteral("montoSimbolo")},
         {QStringLiteral("tag_rounded"), QStringLiteral("Código ISO"), nullptr, QStringLiteral("montoIso")}},
        [this](int i) {
            if (!m_deps.localizacion || !m_deps.localizacion->current())
                return;
            const AjustesLocalizacion &s = *m_deps.localizacion->current();
            // Index 0 is the symbol and 1 the ISO code, the same mapping rebuild() uses for
            // setSelected().
            const CurrencyDisplayMode mode = i == 0 ? CurrencyDisplayMode::symbol : CurrencyDisplayMode::isoCode;
            // Only a change of selection saves.
            if (mode == s.currencyDisplayMode())
                return;
            save(AjustesLocalizacion(s.countryCode(), s.localeTag(), s.timezone(), s.currencyCode(), mode));
        },
        m_page);
    m_display->button(0)->setToolTip(QStringLiteral("Ej.: S/, $"));
    m_display->button(1)->setToolTip(QStringLiteral("Ej.: PEN, USD"));
    column->addWidget(m_display);
    column->addStretch(1);
    m_stack->addWidget(m_page);

    if (m_deps.localizacion)
        connect(m_deps.localizacion, &AjustesLocalizacionNotifier::changed, this, &RegionMonedaScreen::rebuild);
    // Calls resizeEvent() with null because the frame's border colour is set there. This has to
    // come after the cards and the currency grid exist, since resizeEvent() reaches all of them.
    followKorvanTheme(m_stripFrame, [this] { resizeEvent(nullptr); });
    rebuild();
}

// A new country brings its own locale, time zone and currency, replacing what the user had picked
// before; only the way amounts are shown is kept. With ISO codes chosen for one country, the next
// one starts with ISO codes too.
AjustesLocalizacion RegionMonedaScreen::forCountry(const CountryOption &c, const AjustesLocalizacion &current)
{
    return AjustesLocalizacion(c.code, c.defaultLocaleTag(), defaultTimezoneForCountry(c.code), currencyForCountry(c.code),
                               current.currencyDisplayMode());
}

bool RegionMonedaScreen::showsSpinner() const
{
    return m_stack->currentWidget() == m_spinner;
}

void RegionMonedaScreen::rebuild()
{
    const std::optional<AjustesLocalizacion> s =
        m_deps.localizacion ? m_deps.localizacion->current() : std::optional<AjustesLocalizacion>();
    // No notifier, or one with no value yet, leaves the spinner up; the changed signal brings this
    // method back later.
    if (!s) {
        m_stack->setCurrentWidget(m_spinner);
        return;
    }
    m_stack->setCurrentWidget(m_page);
    const QList<CountryOption> countries = supportedCountries();
    // Stays 0 when the saved country is not in the list, so the first card is marked; at(selected)
    // below needs the list to hold at least one country.
    int selected = 0;
    for (int i = 0; i < countries.size(); ++i) {
        if (countries.at(i).code == s->countryCode())
            selected = i;
    }
    for (int i = 0; i < m_countryCards.size(); ++i)
        m_countryCards.at(i)->setChecked(i == selected);
    m_strip->ensureWidgetVisible(m_countryCards.at(selected), 8, 0);
    QStringList zones = timezonesForCountry(s->countryCode());
    if (zones.isEmpty())
        zones = {QStringLiteral("America/Lima")};
    // A saved zone that is not in this country's list is shown as the first one, on screen only:
    // nothing is saved until the user picks.
    rebuildZones(zones, zones.contains(s->timezone()) ? s->timezone() : zones.first());
    for (QAbstractButton *cell : m_currencyCells)
        cell->setChecked(cell->text().compare(s->currencyCode(), Qt::CaseInsensitive) == 0);
    m_display->setSelected(s->currencyDisplayMode() == CurrencyDisplayMode::isoCode ? 1 : 0);
}

void RegionMonedaScreen::rebuildZones(const QStringList &zones, const QString &selected)
{
    QStringList shown;
    for (QAbstractButton *b : m_zoneRows)
        shown << b->property("zona").toString();
    // Rows are remade only when the list of zones differs. Picking another zone of the same
    // country leaves the list equal, so the row just clicked is not deleted and only the check
    // marks change.
    if (shown != zones) {
        qDeleteAll(m_zoneRows);
        m_zoneRows.clear();
        for (const QString &z : zones) {
            auto *row = new RegionBox(RegionBox::Kind::zone, ajustes_textos::shortTimezoneLabel(z), QString(), m_page);
            // The row shows a short label, so the full zone id is kept as a property, for
            // comparing the lists and finding the selected row.
            row->setProperty("zona", z);
            row->setObjectName(QStringLiteral("zona_") + z);
            row->setToolTip(z);
            connect(row, &QAbstractButton::clicked, this, [this, z] {
                if (!m_deps.localizacion || !m_deps.localizacion->current())
                    return;
                const AjustesLocalizacion &s = *m_deps.localizacion->current();
                save(AjustesLocalizacion(s.countryCode(), s.localeTag(), z, s.currencyCode(), s.currencyDisplayMode()));
            });
            m_zones->addWidget(row);
            m_zoneRows.append(row);
        }
    }
    for (QAbstractButton *b : m_zoneRows)
        b->setChecked(b->property("zona").toString() == selected);
}

void RegionMonedaScreen::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    const bool wide = width() >= 600;
    const int h = wide ? 140 : 120;
    const int w = wide ? 110 : 100;
    m_stripRow->setSpacing(wide ? 8 : 4);
    for (QAbstractButton *card : m_countryCards) {
        card->setFixedSize(w, h - 16);
        // RegionBox has no Q_OBJECT, so qobject_cast cannot be used; the cast holds because only
        // RegionBox cards are added to this list. The flag is 40 wide and is centred: x is 35 on a
        // card of 110.
        if (auto *box = static_cast<RegionBox *>(card); box->flag)
            box->flag->move((w - 40) / 2, 16);
    }
    m_strip->setFixedHeight(h);
    m_strip->setHorizontalScrollBarPolicy(wide ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    const KorvanColorScheme s = KorvanTheme::of(m_stripFrame).scheme;
    QColor outline = s.outlineVariant;
    outline.setAlphaF(0.4);
    m_stripFrame->setStyleSheet(wide ? QStringLiteral("#regionStripFrame { border: 1px solid %1; border-radius: 16px; }")
                                           .arg(korvan_color::cssColor(outline))
                                     : QString());
    m_stripFrame->setFixedHeight(wide ? h + 2 : h);
    layoutCurrencies();
}

bool RegionMonedaScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::Resize)
        layoutCurrencies();
    return QWidget::eventFilter(watched, event);
}

void RegionMonedaScreen::layoutCurrencies()
{
    const int available = m_grid->width() > 0 ? m_grid->width() : width() - 32;
    const int columns = available > 400 ? 5 : 4;
    // Cells are moved only when the number of columns changes. In five columns the cell at index 7
    // goes to row 1, column 2; in four, to row 1, column 3. addWidget() takes a cell already in
    // the grid out of its old place.
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (int i = 0; i < m_currencyCells.size(); ++i)
        m_gridLayout->addWidget(m_currencyCells.at(i), i / columns, i % columns);
    // Goes over all five columns so that the fifth loses its stretch when the grid goes back to
    // four; otherwise the empty column would keep its share of the width.
    for (int c = 0; c < 5; ++c)
        m_gridLayout->setColumnStretch(c, c < columns ? 1 : 0);
}

void RegionMonedaScreen::save(AjustesLocalizacion value)
{
    // A choice made during a save waits for it; a later one replaces it.
    m_waiting = std::move(value);
    // The running loop in runSaves() looks at m_waiting again after each save and will find this
    // value, so a second loop is not started. Picks A, B and C, with A still being sent, give two
    // saves: A, then C.
    if (m_saving)
        return;
    startDetached(runSaves(), QStringLiteral("[Región] guardar:"));
}

QCoro::Task<void> RegionMonedaScreen::runSaves()
{
    const AliveGuard alive(this);
    // Set before the first wait, so a pick made while the request runs finds it true.
    m_saving = true;
    while (alive && m_waiting) {
        // Copied and cleared before the wait, so that the slot is free for a new choice while this
        // one is sent.
        const AjustesLocalizacion v = *m_waiting;
        m_waiting.reset();
        OperationOptions options;
        // Rethrows to find the exception's type: a rejected session gets its own text, which asks
        // the user to sign in again, and everything else goes through the general one.
        options.words = [](const std::exception_ptr &e) {
            try {
                std::rethrow_exception(e);
            } catch (const AuthTokenInvalidException &) {
                return textoDe401();
            } catch (...) {
            }
            return operationFailureText(e, QStringLiteral("No se pudo guardar la configuración."));
        };
        options.showFailure = [](const QString &text) { MirethFeedback::error(text); };
        const QString baseUrl = m_deps.serviceBaseUrl;
        const std::chrono::milliseconds limit = m_deps.perfilLimit;
        // Captures copies and not this, so the request does not touch the screen if it closes
        // meanwhile.
        std::function<QCoro::Task<void>()> work = [baseUrl, limit, v] { return patchRemoto(baseUrl, limit, v); };
        const OperationOutcome<void> outcome = co_await runOperation<void>(alive, options, work);
        // A closed screen applies nothing locally.
        if (!alive)
            co_return;
        // A value the server did not take is not applied locally, so the notifier keeps the
        // earlier one; the loop goes on, as another choice may be waiting.
        if (!outcome.done() || !m_deps.localizacion)
            continue;
        AjustesLocalizacionNotifier *notifier = m_deps.localizacion;
        bool stored = true;
        try {
            co_await notifier->apply(v);
        } catch (...) {
            stored = false;
        }
        if (!alive)
            co_return;
        if (!stored) {
            MirethFeedback::error(QStringLiteral("No se pudo guardar la configuración en este equipo."));
            continue;
        }
        // No success message while a newer choice waits, since that one still has to be saved and
        // will report its own result.
        if (!m_waiting)
            MirethFeedback::success(QStringLiteral("Región y moneda actualizadas"));
    }
    if (alive)
        m_saving = false;
}
