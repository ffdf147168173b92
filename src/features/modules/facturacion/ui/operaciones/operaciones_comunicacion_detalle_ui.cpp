/*
 * Builds the widgets that make up the detail sheet of a void communication: a shell with drag
 * handle, loading bar, scrolling body and fixed footer, and the rows, cards, chips and sections
 * that go inside it. Callers make the pieces first and pass them to the shell, whose layouts take
 * them over as children. The shell caps the height of its scroll area from the room available and
 * works it out again when resized or shown. Colours and text styles are mostly read from the theme
 * through callbacks or at paint time, so the pieces can follow a theme change.
 */
#include "features/modules/facturacion/ui/operaciones/operaciones_comunicacion_detalle_ui.h"

#include "core/formatting/app_format.h"
#include "features/modules/facturacion/operaciones/domain/operaciones_bajas_textos.h"
#include "features/modules/facturacion/ui/guias/guia_estado_aviso_banner.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/module_sheets.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Share of the screen's available height used when the shell has no maximum height of its own.
constexpr double kAltoPantallaFactor = 0.72;

// The circle of bajaDocTipoAvatar, painted so it follows the theme.
class BajaDocTipoAvatar final : public QWidget
{
public:
    BajaDocTipoAvatar(QString codigo, QWidget *parent)
        : QWidget(parent)
        , m_codigo(std::move(codigo))
    {
        setObjectName(QStringLiteral("bajaDocTipoAvatar"));
        setFixedSize(40, 40);
        // The code is drawn by hand, so assistive tools can read it just from this name. It uses
        // the member because the parameter has been moved from.
        setAccessibleName(m_codigo);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KorvanColorScheme s = KorvanTheme::of(this).scheme;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Circle and letters fall back in the same way, from the container pair to the primary
        // pair, so the text keeps a colour meant for its background.
        painter.setBrush(s.primaryContainer.isValid() ? s.primaryContainer : s.primary);
        painter.drawEllipse(QRectF(rect()));
        QFont font = painter.font();
        font.setPointSize(12);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(s.onPrimaryContainer.isValid() ? s.onPrimaryContainer : s.onPrimary);
        painter.drawText(rect(), Qt::AlignCenter, m_codigo);
    }

private:
    QString m_codigo;
};

// The voided-voucher card's frame: surface-container fill, a faint outline, radius 12.
class ComprobanteAnuladoCard final : public QFrame
{
public:
    explicit ComprobanteAnuladoCard(QWidget *parent)
        : QFrame(parent)
    {
        setObjectName(QStringLiteral("operacionesComprobanteAnuladoCard"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KorvanColorScheme s = KorvanTheme::of(this).scheme;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor borde = s.outlineVariant;
        borde.setAlphaF(0.45);
        painter.setPen(QPen(borde, 1));
        painter.setBrush(s.surfaceContainer);
        // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the
        // widget: a card 100 wide is drawn from 0.5 to 99.5. Without it the edge would be blurred
        // and partly cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// The style is passed as a function of the widget, not as a finished style, so it can be worked
// out from the theme in force there.
FinanzasClampedText *texto(QWidget *parent, const QString &text, FinanzasClampedText::StyleOf style, int maxLines,
                           Qt::Alignment alignment = Qt::AlignLeft)
{
    return new FinanzasClampedText(text, std::move(style), maxLines, alignment, parent);
}

} // namespace

OperacionesComunicacionDetalleShell::OperacionesComunicacionDetalleShell(const QList<QWidget *> &children,
                                                                         QWidget *footer, bool cargando, QWidget *parent)
    : QWidget(parent)
    , m_progreso(new QProgressBar(this))
    , m_scroll(new QScrollArea(this))
    , m_footer(footer)
{
    setObjectName(QStringLiteral("operacionesComunicacionDetalleShell"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(moduleMasterSheetDragHandle(this), 0, Qt::AlignHCenter);

    m_progreso->setObjectName(QStringLiteral("operacionesComunicacionProgreso"));
    // An empty range puts the Qt bar in its busy state, with no percentage, as the length of the
    // load is not known.
    m_progreso->setRange(0, 0);
    m_progreso->setTextVisible(false);
    m_progreso->setFixedHeight(2);
    // A style sheet holds a fixed colour, so it has to be written again from the scheme when the
    // theme changes.
    followKorvanTheme(m_progreso, [this] {
        m_progreso->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: transparent; }"
                                                 "QProgressBar::chunk { background: %1; }")
                                      .arg(korvan_color::cssColor(KorvanTheme::of(m_progreso).scheme.primary)));
    });
    column->addWidget(m_progreso);

    // Made without a parent, since setWidget() below hands it to the scroll area, which then owns
    // it and the children laid out in it.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("operacionesComunicacionCuerpo"));
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    for (QWidget *child : children)
        bodyColumn->addWidget(child);
    // Takes up the spare height, so a few short rows stay together at the top.
    bodyColumn->addStretch(1);
    m_scroll->setWidget(body);
    // The body follows the viewport's width. With the horizontal bar off, content that does not
    // shrink or wrap to that width would be cut.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll, 1);
    // The footer sits outside the scroll area and stays in view while the body moves. It may be
    // null.
    if (m_footer)
        column->addWidget(m_footer);
    setCargando(cargando);
    ajustarScroll();
}

void OperacionesComunicacionDetalleShell::setCargando(bool cargando)
{
    m_progreso->setVisible(cargando);
}

bool OperacionesComunicacionDetalleShell::cargando() const
{
    // Asks isHidden() and not isVisible(), which is false for any child until the sheet itself is
    // on screen, even when loading is on.
    return !m_progreso->isHidden();
}

// A maximum height set on the shell wins; QWIDGETSIZE_MAX is Qt's value for no limit. Otherwise
// the screen decides: 1000 px available give 720. Without a screen the result is 0.
double OperacionesComunicacionDetalleShell::altoDisponible() const
{
    const int maximo = maximumHeight();
    if (maximo > 0 && maximo < QWIDGETSIZE_MAX)
        return maximo;
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? kAltoPantallaFactor * screen->availableGeometry().height() : 0.0;
}

// The footer's presence goes into the rule as well as the height. The conversion drops any
// fraction of a pixel.
int OperacionesComunicacionDetalleShell::scrollMaximo() const
{
    return int(operacionesComunicacionScrollMaximo(altoDisponible(), m_footer != nullptr));
}

void OperacionesComunicacionDetalleShell::ajustarScroll()
{
    // Qt does not accept a negative maximum size, so a height too small for the fixed parts ends
    // as 0.
    m_scroll->setMaximumHeight(std::max(0, scrollMaximo()));
}

void OperacionesComunicacionDetalleShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ajustarScroll();
}

void OperacionesComunicacionDetalleShell::showEvent(QShowEvent *event)
{
    // The constructor's figure may rest on another screen, as the shell was not yet in its window.
    // It is worked out again here, once the shell is shown.
    QWidget::showEvent(event);
    ajustarScroll();
}

// The shell is created without a parent and handed to the form scope wrapper; callers get the
// wrapper, not the shell.
QWidget *operacionesComunicacionDetalleShell(const QList<QWidget *> &children, QWidget *context, QWidget *footer,
                                             bool cargando)
{
    return FinanzasSheetTheme::wrapFormScope(context, new OperacionesComunicacionDetalleShell(children, footer, cargando));
}

QWidget *operacionesComunicacionMetaRow(QWidget *context, const QString &label, const QString &value, bool emphasized,
                                        bool multiline)
{
    auto *row = new QWidget(context);
    row->setObjectName(QStringLiteral("operacionesComunicacionMetaRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, multiline ? 8 : 6);
    layout->setSpacing(8);
    auto *labelView = texto(row, label, [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.bodySmall.withColor(t.scheme.onSurfaceVariant);
    }, 0);
    labelView->setObjectName(QStringLiteral("metaLabel"));
    // Both flags are captured by copy, because the style function is kept by the view and can run
    // after this function has returned.
    auto *valueView = texto(
        row, value,
        [emphasized, multiline](const QWidget *w) {
            KorvanTextStyle style = emphasized ? KorvanTheme::cardTitleStyle(w).withWeight(700)
                                               : KorvanTheme::cardSubtitleStyle(w).withWeight(600);
            return multiline ? style.withHeight(1.35) : style;
        },
        multiline ? 0 : 2, Qt::AlignRight);
    valueView->setObjectName(QStringLiteral("metaValor"));
    // Ignored drops the texts' own widths, so the stretch factors alone share the row: 228 px less
    // 8 of spacing leaves 100 for the label and 120 for the value. A long value cannot squeeze the
    // label. Height for width lets wrapped lines make the row taller.
    for (QWidget *w : {static_cast<QWidget *>(labelView), static_cast<QWidget *>(valueView)}) {
        QSizePolicy p(QSizePolicy::Ignored, QSizePolicy::Preferred);
        p.setHeightForWidth(true);
        w->setSizePolicy(p);
    }
    layout->addWidget(labelView, 5, Qt::AlignTop);
    layout->addWidget(valueView, 6, Qt::AlignTop);
    return row;
}

// Passes straight on to the meta row, so a change to the layout there reaches the callers of both
// names.
QWidget *operacionesComunicacionDetalleFila(QWidget *context, const QString &label, const QString &value,
                                            bool emphasized, bool multiline)
{
    return operacionesComunicacionMetaRow(context, label, value, emphasized, multiline);
}

// A date that is unset, empty or made of spaces gives a dash; other text is trimmed before it is
// formatted.
QString operacionesComunicacionFecha(const std::optional<QString> &texto)
{
    const QString limpio = texto.value_or(QString()).trimmed();
    return limpio.isEmpty() ? QStringLiteral("—") : formatAppDateFromIsoString(limpio);
}

// The count, the loading flag and the empty text matter just when there are no cards; they then
// choose the one line shown instead. Cards passed in become children of the section.
QWidget *operacionesComprobantesAnuladosSection(qint64 cantidad, const QList<QWidget *> &cards, QWidget *context,
                                                const QString &textoVacio, bool cargando, const QString &titulo)
{
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("operacionesComprobantesAnulados"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    if (cards.isEmpty()) {
        auto *linea = texto(column, operacionesComprobantesAnuladosLinea(cantidad, cargando, textoVacio),
                            [](const QWidget *w) { return KorvanTheme::cardMetaStyle(w); }, 0);
        linea->setObjectName(QStringLiteral("operacionesComprobantesAnuladosLinea"));
        layout->addWidget(linea);
    } else {
        for (QWidget *card : cards)
            layout->addWidget(card);
    }
    return FinanzasSheetTheme::groupedSection(context, column, QStringLiteral("receipt_long_outlined"), titulo);
}

// The green is fixed and does not come from the scheme. No parent is passed, so the caller has to
// place the banner in a layout.
GuiaEstadoAvisoBanner *operacionesComunicacionAceptadaBanner(const QString &texto, const QString &titulo)
{
    return new GuiaEstadoAvisoBanner(titulo, texto, QStringLiteral("check_circle_rounded"), QColor::fromRgba(0xFF10B981),
                                     false);
}

QWidget *operacionesComunicacionTipoChip(QWidget *context, const QString &icon, const QString &label)
{
    auto *row = new QWidget(context);
    row->setObjectName(QStringLiteral("operacionesComunicacionTipoChip"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    FinanzasChoiceChip *chip = FinanzasSheetTheme::compactChoiceChip(context, icon, label, {}, true);
    // A badge: shown as selected, not greyed out, and still without an action.
    chip->setEnabled(true);
    // Keeps the keyboard from stopping at a chip that does nothing.
    chip->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(chip);
    layout->addStretch(1);
    return row;
}

// The divider and its spacing appear just when there are rows, so a card with a header alone has
// no line hanging under it. The header may be null.
QFrame *operacionesComprobanteAnuladoCardShell(const QList<QWidget *> &filas, QWidget *context, QWidget *header)
{
    auto *card = new ComprobanteAnuladoCard(context);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 14, 14, 12);
    layout->setSpacing(0);
    if (header)
        layout->addWidget(header);
    if (!filas.isEmpty()) {
        layout->addSpacing(12);
        auto *divider = new QFrame(card);
        divider->setObjectName(QStringLiteral("operacionesComprobanteAnuladoDivider"));
        divider->setFixedHeight(1);
        // The line is the frame's own background, filled from the Window colour of its palette.
        // Without this flag the colour set below would not be painted.
        divider->setAutoFillBackground(true);
        followKorvanTheme(divider, [divider] {
            QColor c = KorvanTheme::of(divider).scheme.outlineVariant;
            c.setAlphaF(0.35);
            QPalette p = divider->palette();
            p.setColor(QPalette::Window, c);
            divider->setPalette(p);
        });
        layout->addWidget(divider);
        layout->addSpacing(10);
        for (QWidget *fila : filas)
            layout->addWidget(fila);
    }
    return card;
}

// The optional type is passed on as it is, so the code shown for a missing type is chosen by
// bajaDocTipoCodigoCorto().
QWidget *bajaDocTipoAvatar(QWidget *context, const std::optional<FactDocumentType> &tipo)
{
    return new BajaDocTipoAvatar(bajaDocTipoCodigoCorto(tipo), context);
}

QLabel *operacionesEtiqueta(const QString &texto, std::function<KorvanTextStyle(const QWidget *)> estilo, QWidget *parent)
{
    auto *l = new QLabel(texto, parent);
    l->setWordWrap(true);
    // Shows the text literally. By default a QLabel guesses the format, and a value such as
    // <b>1</b> would lose its tags and turn bold.
    l->setTextFormat(Qt::PlainText);
    // The style function is moved into the callback, which outlives this call, so a theme change
    // can apply it to the label again.
    followKorvanTheme(l, [l, estilo = std::move(estilo)] { estilo(l).applyTo(l); });
    return l;
}
