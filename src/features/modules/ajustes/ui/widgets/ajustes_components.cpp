/*
 * Builds the shared widgets of the settings pages: cards, tiles, choice and switch rows, flags and
 * small labels. The rows paint their own icons and backgrounds and leave the texts to a layout
 * whose margins reserve the painted area, so margins and painted coordinates must change together.
 * Colours are read from KorvanTheme in a followKorvanTheme callback or while painting, not kept in
 * fields. Choice and switch rows decide nothing: a click is put back on screen and reported
 * through a callback, and the new state shows once the owner calls setSelected or setValue.
 */
#include "features/modules/ajustes/ui/widgets/ajustes_components.h"

#include "features/modules/ajustes/models/ajustes_textos.h"
#include "theme/brand_assets.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QCheckBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace {

QColor muted(const QWidget *w)
{
    return KorvanTheme::of(w).scheme.onSurfaceVariant;
}

// Builds the resource path from the trimmed, lower-cased code, so " ES " gives
// ":/ajustes/flags/es.svg". It does not check that the picture exists; hasFlag does.
QString flagPath(const QString &code)
{
    return QStringLiteral(":/ajustes/flags/") + code.trimmed().toLower() + QStringLiteral(".svg");
}

} // namespace

// The label's text is upper-cased, so the title as given is kept apart in m_title for title() to
// return.
AjustesSectionTitle::AjustesSectionTitle(const QString &title, QWidget *parent)
    : QLabel(title.toUpper(), parent), m_title(title)
{
    setObjectName(QStringLiteral("ajustesSectionTitle"));
    setContentsMargins(8, 0, 0, 8);
    followKorvanTheme(this, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        KorvanTextStyle s = t.text.labelLarge.withWeight(700).withColor(t.scheme.primary);
        s.letterSpacing = 1.2;
        s.applyTo(this);
    });
}

AjustesSettingsGroup::AjustesSettingsGroup(const QList<QWidget *> &children, QWidget *parent)
    : QWidget(parent), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("ajustesSettingsGroup"));
    m_column->setContentsMargins(0, 0, 0, 0);
    // This one pixel between rows is where paintEvent draws the divider. With no gap the next row,
    // a child painted over the card, would lie on top of the line.
    m_column->setSpacing(1);
    for (QWidget *c : children)
        addRow(c);
}

// The layout makes the row a child of the card, which then owns it. m_rows keeps bare pointers
// that paintEvent reads, so a row must stay alive as long as the card shows it.
void AjustesSettingsGroup::addRow(QWidget *row)
{
    m_rows.append(row);
    m_column->addWidget(row);
}

void AjustesSettingsGroup::paintEvent(QPaintEvent *)
{
    const KorvanColorScheme s = KorvanTheme::of(this).scheme;
    const QColor border = ajustesAlpha(s.outlineVariant, 0.4);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(s.surfaceContainerLow);
    // A 1 px pen is centred on its path, so the half-pixel inset puts the border on whole pixels
    // inside the widget instead of half outside it.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Stops one short of the end, so three rows get two dividers and a single row none. A hidden
    // row takes its divider with it.
    for (int i = 0; i + 1 < m_rows.size(); ++i) {
        const QWidget *r = m_rows.at(i);
        if (!r->isVisible())
            continue;
        // QRect::bottom() is the last pixel inside the row: a row at y 0 with height 64 has bottom
        // 63, and the line goes at 64, in the layout's gap.
        const int y = r->geometry().bottom() + 1;
        // The line starts 56 px in and ends 16 px before the right edge: a card 400 wide gets a
        // line of 328.
        p.fillRect(QRect(56, y, width() - 56 - 16, 1), border);
    }
}

AjustesSettingsTile::AjustesSettingsTile(const QString &icon, const QString &title, const QString &subtitle,
                                         std::function<void()> onTap, QWidget *trailing, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_title(new QLabel(title, this))
    , m_subtitle(new QLabel(subtitle, this))
    , m_chevron(new QLabel(this))
    , m_trailingBox(new QWidget(this))
{
    setObjectName(QStringLiteral("ajustesSettingsTile"));
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    // Plain text keeps markup characters in a title or subtitle as typed instead of letting QLabel
    // interpret them.
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    for (QLabel *l : {m_title, m_subtitle})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(this);
    // The left margin of 68 px is the room for the icon box that paintEvent draws: 16 before it,
    // 36 for the box, 16 after it.
    row->setContentsMargins(16 + 36 + 16, 12, 16, 12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    auto *end = new QHBoxLayout(m_trailingBox);
    end->setContentsMargins(0, 0, 0, 0);
    end->setSpacing(10);
    end->addWidget(m_chevron);
    // The attribute also covers the children, so a control given as trailing view cannot be
    // pressed by itself; the press goes to the whole tile.
    m_trailingBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_trailingBox, 0, Qt::AlignVCenter);
    if (trailing)
        setTrailing(trailing);
    // Connected only when there is a handler, because calling an empty std::function throws.
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    followKorvanTheme(this, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        t.text.bodyLarge.withWeight(700).withColor(t.scheme.onSurface).applyTo(m_title);
        t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant).applyTo(m_subtitle);
        // The pixmap has its colour and pixel ratio baked in, so it is made again in the theme
        // callback; the icon box needs only the repaint below.
        m_chevron->setPixmap(MaterialIcons::pixmap(QStringLiteral("chevron_right_rounded"), 20,
                                                   ajustesAlpha(t.scheme.onSurfaceVariant, 0.8), devicePixelRatioF()));
        update();
    });
}

QString AjustesSettingsTile::title() const
{
    return m_title->text();
}

QString AjustesSettingsTile::subtitle() const
{
    return m_subtitle->text();
}

void AjustesSettingsTile::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
}

// Passing null just removes the current view. The new view becomes a child of m_trailingBox, so
// the tile owns it. The old one is deleted at once, not later, so this must not be called from one
// of the old view's own signals.
void AjustesSettingsTile::setTrailing(QWidget *trailing)
{
    // The cast relies on the constructor having put a QHBoxLayout on m_trailingBox.
    auto *end = static_cast<QHBoxLayout *>(m_trailingBox->layout());
    // Passing the view already in place must not delete it, since it is inserted again below.
    if (m_trailing && m_trailing != trailing)
        delete m_trailing;
    m_trailing = trailing;
    if (trailing)
        end->insertWidget(0, trailing, 0, Qt::AlignVCenter);
}

// Raises the layout's own hint to a floor of 200 by 64: a hint of 180 by 70 becomes 200 by 70.
QSize AjustesSettingsTile::sizeHint() const
{
    return layout()->sizeHint().expandedTo(QSize(200, 64));
}

void AjustesSettingsTile::paintEvent(QPaintEvent *)
{
    const KorvanColorScheme s = KorvanTheme::of(this).scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Keyboard focus gets the same light tint as hovering; a press doubles it.
    if (isDown() || underMouse() || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ajustesAlpha(s.onSurface, isDown() ? 0.10 : 0.05));
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 12, 12);
    }
    // Fixed 16 px from the left, inside the margin the layout leaves free, and centred in height:
    // a tile 64 high puts the box at y 14.
    const QRectF box(16, (height() - 36) / 2.0, 36, 36);
    p.setPen(Qt::NoPen);
    p.setBrush(s.surface);
    p.drawRoundedRect(box, 10, 10);
    // The 8 px inset leaves a 20 px icon in the 36 px box.
    MaterialIcons::paint(&p, box.adjusted(8, 8, -8, -8), m_icon, ajustesAlpha(s.onSurfaceVariant, 0.85));
}

AjustesUserHeader::AjustesUserHeader(const QString &title, const QString &subtitle, std::function<void()> onTap,
                                     QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("ajustesUserHeader"));
    m_title = title.trimmed().isEmpty() ? QStringLiteral("Usuario") : title.trimmed();
    m_subtitle = subtitle.trimmed().isEmpty() ? QStringLiteral("Cuenta") : subtitle.trimmed();
    // Taken from the raw title, so what a blank name shows in the circle is decided by
    // ajustes_textos::initial and not by the fallback word.
    m_initial = ajustes_textos::initial(title);
    setAccessibleName(m_title);
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    followKorvanTheme(this, [this] { update(); });
}

void AjustesUserHeader::setCompact(int radius, int initialSize, bool chevron)
{
    m_radius = radius;
    m_initialSize = initialSize;
    m_chevron = chevron;
    // sizeHint depends on the radius, so the parent layout has to ask again; a repaint alone would
    // keep the old height.
    updateGeometry();
    update();
}

// The circle's diameter plus 16 px above and below: the default radius of 30 gives a height of 92.
QSize AjustesUserHeader::sizeHint() const
{
    return {240, m_radius * 2 + 32};
}

void AjustesUserHeader::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const KorvanColorScheme &s = t.scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ajustesAlpha(s.secondaryContainer, isDown() ? 0.5 : 0.35));
    p.drawRoundedRect(QRectF(rect()), 16, 16);

    const QRectF circle(16, (height() - 2 * m_radius) / 2.0, 2 * m_radius, 2 * m_radius);
    p.setBrush(s.primary);
    p.drawEllipse(circle);
    QFont f = t.text.titleLarge.withSize(m_initialSize).withWeight(800).font(this);
    p.setFont(f);
    p.setPen(s.onPrimary);
    p.drawText(circle, Qt::AlignCenter, m_initial);

    // For a QRectF, right() is x plus width, with no pixel missing as in QRect: radius 30 gives
    // 76, so the texts start at 92.
    const int left = int(circle.right()) + 16;
    // The 28 px cover the 24 px chevron and a 4 px gap. In a header 400 wide the texts end at 356
    // and the chevron starts at 360.
    const int right = width() - 16 - (m_chevron ? 28 : 0);
    const QFont tf = t.text.titleLarge.withWeight(900).font(this);
    const QFont sf = t.text.bodyMedium.font(this);
    const QFontMetrics tm(tf);
    const QFontMetrics sm(sf);
    // Both lines are centred as one block with 2 px between them, so the title sits above the
    // middle of the circle and the subtitle below it.
    const int block = tm.height() + 2 + sm.height();
    const int top = (height() - block) / 2;
    p.setFont(tf);
    p.setPen(s.onSurface);
    p.drawText(QRect(left, top, right - left, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(m_title, Qt::ElideRight, right - left));
    p.setFont(sf);
    p.setPen(s.onSurfaceVariant);
    p.drawText(QRect(left, top + tm.height() + 2, right - left, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(m_subtitle, Qt::ElideRight, right - left));
    if (m_chevron)
        MaterialIcons::paint(&p, QRectF(width() - 16 - 24, (height() - 24) / 2.0, 24, 24),
                             QStringLiteral("chevron_right_rounded"), s.onSurfaceVariant);
}

AjustesCountryFlag::AjustesCountryFlag(const QString &code, QSize size, int radius, QWidget *parent)
    : QWidget(parent), m_code(code), m_size(size), m_radius(radius)
{
    setObjectName(QStringLiteral("ajustesCountryFlag"));
    setFixedSize(size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AjustesCountryFlag::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    update();
}

// A code that is not two characters long is refused before the resource lookup, so empty or longer
// text gets the neutral box.
bool AjustesCountryFlag::hasFlag(const QString &code)
{
    const QString c = code.trimmed();
    return c.size() == 2 && QFile::exists(flagPath(c));
}

void AjustesCountryFlag::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    const QRectF r(rect());
    clip.addRoundedRect(r, m_radius, m_radius);
    p.setClipPath(clip);
    if (hasFlag(m_code)) {
        // The picture is loaded on every paint and not cached, which is why setCode needs nothing
        // more than a repaint.
        QSvgRenderer svg(flagPath(m_code));
        // The pictures are 4:3; cover the box and cut what overflows.
        const QSizeF natural = svg.defaultSize();
        // The larger ratio covers the box. A 640 by 480 picture in a 40 by 40 box has ratios
        // 0.0625 and 0.0833; the second draws it 53.3 by 40, and the clip cuts about 6.7 px from
        // each side.
        const double scale = std::max(r.width() / natural.width(), r.height() / natural.height());
        const QSizeF drawn = natural * scale;
        svg.render(&p, QRectF(r.center().x() - drawn.width() / 2, r.center().y() - drawn.height() / 2, drawn.width(),
                              drawn.height()));
    } else {
        const KorvanColorScheme s = KorvanTheme::of(this).scheme;
        p.fillRect(r, s.surfaceContainerHighest);
        // The insets are a quarter of the width and a sixth of the height, which leaves a square
        // in a 4:3 box: 40 by 30 gives an icon of 20 by 20.
        MaterialIcons::paint(&p, r.adjusted(r.width() / 4, r.height() / 6, -r.width() / 4, -r.height() / 6),
                             QStringLiteral("flag_outlined"), s.onSurfaceVariant);
    }
    // The clip ends before the outline is drawn, or its rounded edge would also trim the border
    // line.
    p.setClipping(false);
    p.setPen(QPen(ajustesAlpha(KorvanTheme::of(this).scheme.outlineVariant, 0.6), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

// Returned without a click handler; the caller connects clicked().
QAbstractButton *ajustesLogoutButton(QWidget *parent)
{
    auto *b = new QPushButton(QStringLiteral("Cerrar sesión"), parent);
    b->setObjectName(QStringLiteral("ajustesLogout"));
    b->setMinimumHeight(48);
    b->setCursor(Qt::PointingHandCursor);
    followKorvanTheme(b, [b] {
        const KorvanColorScheme s = KorvanTheme::of(b).scheme;
        // The icon and the style sheet hold fixed colours once set, so both are built again in the
        // theme callback.
        b->setIcon(MaterialIcons::icon(QStringLiteral("logout_rounded"), s.error));
        b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                        " border-radius: 12px; padding: 8px 16px; font-weight: 600; }"
                                        "QPushButton:hover { background: %3; }")
                             .arg(korvan_color::cssColor(s.error), korvan_color::cssColor(ajustesAlpha(s.error, 0.5)),
                                  korvan_color::cssColor(ajustesAlpha(s.error, 0.08))));
    });
    return b;
}

QLabel *ajustesProductName(QWidget *parent)
{
    auto *l = new QLabel(QStringLiteral("korvanDAltrum"), parent);
    l->setObjectName(QStringLiteral("ajustesProductName"));
    l->setAlignment(Qt::AlignCenter);
    followKorvanTheme(l, [l] {
        BrandAssets::appDisplayNameStyle(l).withColor(ajustesAlpha(muted(l), 0.75)).applyTo(l);
    });
    return l;
}

QLabel *ajustesVersionLine(QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QStringLiteral("ajustesVersion"));
    l->setAlignment(Qt::AlignCenter);
    l->setTextFormat(Qt::PlainText);
    // Starts empty and hidden, so it takes no room in a layout until the owner sets a text and
    // shows it.
    l->hide();
    followKorvanTheme(l, [l] {
        KorvanTheme::of(l).text.bodySmall.withColor(ajustesAlpha(muted(l), 0.65)).applyTo(l);
    });
    return l;
}

namespace {

// One box of a choice row: icon (or preview) over the label.
class ChoiceBox : public QAbstractButton
{
public:
    // The box has no layout: resizeEvent places the preview and paintEvent draws the icon and
    // label, so both must agree with sizeHint on the vertical offsets.
    ChoiceBox(const AjustesChoiceRow::Choice &c, QWidget *parent) : QAbstractButton(parent), m_icon(c.icon), m_preview(c.preview)
    {
        setText(c.label);
        setAccessibleName(c.label);
        setObjectName(c.objectName);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (m_preview) {
            // The box becomes the preview's parent and owns it, so one preview widget cannot serve
            // two choices. Mouse events pass through it, so a click on the picture chooses the
            // box.
            m_preview->setParent(this);
            m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    // Public because AjustesChoiceRow::setLabelStyle writes both directly; paintEvent reads them
    // on the next repaint.
    double labelSize = 12;
    double letterSpacing = 0;

    QSize sizeHint() const override
    {
        // With a label 15 px high, an icon box asks for 12 + 24 + 6 + 15 + 12 = 69 and a preview
        // box for 97. The 4 extra pixels pay for the wider gaps around a preview: 14 above and 8
        // below instead of 12 and 6.
        const int top = m_preview ? 48 : 24;
        return {80, 12 + top + 6 + fontMetrics().height() + 12 + (m_preview ? 4 : 0)};
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (m_preview) {
            const QSize ps = m_preview->sizeHint();
            // The preview keeps its own size hint and is centred in a 48 px slot that starts at y
            // 14: one 30 high lands at y 23. It therefore needs a valid sizeHint.
            m_preview->setGeometry((width() - ps.width()) / 2, 14 + (48 - ps.height()) / 2, ps.width(), ps.height());
        }
    }
    void paintEvent(QPaintEvent *) override
    {
        const KorvanThemeData t = KorvanTheme::of(this);
        const KorvanColorScheme &s = t.scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(s.primaryContainer);
            p.drawRoundedRect(QRectF(rect()), 12, 12);
        } else if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(ajustesAlpha(s.onSurface, 0.05));
            p.drawRoundedRect(QRectF(rect()), 12, 12);
        }
        const QColor fg = on ? s.onPrimaryContainer : s.onSurfaceVariant;
        // From here y becomes the top of the label: 42 under an icon, 70 under a preview.
        int y = 12;
        if (m_preview) {
            y = 14 + 48 + 8;
        } else {
            MaterialIcons::paint(&p, QRectF((width() - 24) / 2.0, y, 24, 24), m_icon, fg);
            y += 24 + 6;
        }
        // The selected label is heavier, 700 with a preview and 600 with an icon, against 500 for
        // the others.
        KorvanTextStyle ls = t.text.labelMedium.withSize(labelSize).withWeight(on ? (m_preview ? 700 : 600) : 500);
        ls.letterSpacing = letterSpacing;
        p.setFont(ls.font(this));
        p.setPen(fg);
        const QFontMetrics fm(p.font());
        p.drawText(QRect(4, y, width() - 8, fm.height()), Qt::AlignCenter,
                   fm.elidedText(text(), Qt::ElideRight, width() - 8));
    }

private:
    QString m_icon;
    QWidget *m_preview;
};

} // namespace

AjustesChoiceRow::AjustesChoiceRow(const QList<Choice> &choices, std::function<void(int)> onChoose, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    // The inset keeps the filled boxes clear of the rounded frame that paintEvent draws around
    // them.
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);
    for (int i = 0; i < choices.size(); ++i) {
        auto *b = new ChoiceBox(choices.at(i), this);
        m_buttons.append(b);
        row->addWidget(b, 1);
        // The selection follows the owner's value, never the click itself.
        connect(b, &QAbstractButton::clicked, this, [this, i, onChoose] {
            // A checkable button has already flipped itself when clicked() arrives, so the marks
            // are put back first. With 0 selected, a tap on 2 shows 0 again and then calls
            // onChoose(2); box 2 fills only when the owner calls setSelected(2). The callback runs
            // last, so a selection made inside it stays.
            setSelected(m_selected);
            if (onChoose)
                onChoose(i);
        });
    }
    followKorvanTheme(this, [this] { update(); });
}

// An index outside the list, such as the initial -1, leaves every box unchecked. setChecked does
// not emit clicked(), so calling this never runs onChoose.
void AjustesChoiceRow::setSelected(int index)
{
    m_selected = index;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setChecked(i == index);
}

void AjustesChoiceRow::setLabelStyle(double size, double letterSpacing)
{
    for (QAbstractButton *b : m_buttons) {
        // The cast holds because the constructor is the one place that fills m_buttons, and it
        // adds only ChoiceBox objects.
        auto *box = static_cast<ChoiceBox *>(b);
        box->labelSize = size;
        box->letterSpacing = letterSpacing;
        box->update();
    }
}

void AjustesChoiceRow::paintEvent(QPaintEvent *)
{
    const KorvanColorScheme s = KorvanTheme::of(this).scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ajustesAlpha(s.outlineVariant, 0.4), 1));
    p.setBrush(s.surfaceContainerLow);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

AjustesSwitchRow::AjustesSwitchRow(const QString &icon, const QString &title, const QString &subtitle, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_title(new QLabel(title, this))
    , m_subtitle(new QLabel(subtitle, this))
    , m_switch(new QCheckBox(this))
{
    setObjectName(QStringLiteral("ajustesSwitchRow"));
    setAccessibleName(title);
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    m_title->setWordWrap(true);
    m_subtitle->setVisible(!subtitle.isEmpty());
    for (QLabel *l : {m_title, m_subtitle})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_switch->setAccessibleName(title);
    setKorvanStyleVariant(m_switch, KorvanStyleVariant::switchToggle);
    auto *row = new QHBoxLayout(this);
    // The left margin of 48 px leaves room for the icon that paintEvent draws: 16 before it, 20
    // for the icon, 12 after it.
    row->setContentsMargins(16 + 20 + 12, 8, 16, 8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // The switch only reports a press: the value is the owner's.
    connect(m_switch, &QAbstractButton::clicked, this, [this] {
        // The check box flips itself before clicked() arrives, so flipping it again restores the
        // owner's value: off turns on, goes back to off, and then m_onToggle runs. The switch
        // takes its own mouse press, so the row's handler below does not run a second time for it.
        m_switch->setChecked(!m_switch->isChecked());
        if (m_onToggle)
            m_onToggle();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onToggle)
            m_onToggle();
    });
    // There is no handler yet, so the row starts disabled. This already passes through
    // changeEvent, which installs the fade; setOnToggle lifts both.
    setEnabled(false);
    followKorvanTheme(this, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        t.text.bodyLarge.withWeight(500).withColor(t.scheme.onSurface).applyTo(m_title);
        t.text.bodySmall.withHeight(1.35).withColor(t.scheme.onSurfaceVariant).applyTo(m_subtitle);
        update();
    });
}

// setChecked does not emit clicked(), so the owner can call this from inside its toggle handler
// without starting another one.
void AjustesSwitchRow::setValue(bool on)
{
    m_switch->setChecked(on);
}

bool AjustesSwitchRow::value() const
{
    return m_switch->isChecked();
}

void AjustesSwitchRow::setOnToggle(std::function<void()> onToggle)
{
    m_onToggle = std::move(onToggle);
    // Tests the member, because the parameter has been moved from. An empty function disables the
    // row again, and changeEvent fades it.
    setEnabled(bool(m_onToggle));
    setCursor(m_onToggle ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void AjustesSwitchRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    // An empty label would still take a line and its spacing in the layout, so it is hidden and
    // the title stands alone.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString AjustesSwitchRow::title() const
{
    return m_title->text();
}

QSize AjustesSwitchRow::sizeHint() const
{
    return layout()->sizeHint();
}

void AjustesSwitchRow::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Faded as a whole while it cannot be changed.
        if (isEnabled()) {
            // The widget owns its effect, so setting null also deletes the fade.
            setGraphicsEffect(nullptr);
        } else {
            // An effect on the row covers its children too, so labels, switch and painted icon
            // fade together without changing their colours.
            auto *fade = new QGraphicsOpacityEffect(this);
            fade->setOpacity(0.45);
            setGraphicsEffect(fade);
        }
        update();
    }
}

void AjustesSwitchRow::paintEvent(QPaintEvent *)
{
    const KorvanColorScheme s = KorvanTheme::of(this).scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isEnabled() && (isDown() || underMouse())) {
        p.setPen(Qt::NoPen);
        p.setBrush(ajustesAlpha(s.onSurface, isDown() ? 0.10 : 0.05));
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
    }
    // The icon follows the title's top, not the row's middle, so it stays beside the first line
    // when the subtitle wraps and the row grows.
    const int top = m_title->geometry().top() + 2;
    MaterialIcons::paint(&p, QRectF(16, top, 20, 20), m_icon, s.onSurfaceVariant);
}

// The page must not have a layout yet, since one is installed here. The scroll area belongs to the
// page and the content to the scroll area, so the caller deletes neither.
QVBoxLayout *ajustesScrollPage(QWidget *page, const QString &objectName)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(page);
    scroll->setObjectName(objectName);
    // The content follows the viewport's width, so long texts wrap and the page scrolls only
    // vertically; the horizontal bar is switched off to match.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(objectName + QStringLiteral("Content"));
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    return column;
}

// Works on a copy and replaces the colour's opacity rather than multiplying it: a colour already
// at 0.5 given 0.4 ends at 0.4. The value must lie between 0 and 1.
QColor ajustesAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QLabel *ajustesNota(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    followKorvanTheme(l, [l] {
        const KorvanThemeData t = KorvanTheme::of(l);
        t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(l);
    });
    return l;
}
