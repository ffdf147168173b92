#include "features/modules/pagos/ui/por_pagar_expediente_mes_row.h"

#include "features/general/periodo_filtro_utils.h"
#include "features/general/ui/korvan_periodo_picker_dialog.h"
#include "features/modules/pagos/controllers/pagos_controller.h"
#include "features/modules/pagos/domain/pagos_expedientes.h"
#include "features/modules/pagos/ui/pagos_screen.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using korvan_color::cssColor;

PorPagarNarrowExpedienteMesRow::PorPagarNarrowExpedienteMesRow(PagosScreen &screen, PagosController &controller,
                                                               QWidget *parent)
    : QWidget(parent)
    , m_screen(screen)
    , m_controller(controller)
    , m_row(new QHBoxLayout(this))
    , m_expedienteBox(new QWidget(this))
    , m_expediente(new QLineEdit(m_expedienteBox))
    , m_quitar(new QToolButton(m_expedienteBox))
    , m_agrupada(new QToolButton(m_expedienteBox))
    , m_periodo(new QPushButton(this))
    , m_spinner(new CircularProgressIndicator(18, 2.0, m_periodo))
{
    setObjectName(QStringLiteral("pagosExpedienteMesRow"));
    m_row->setContentsMargins(0, 0, 0, 0);
    m_expedienteBox->setObjectName(QStringLiteral("pagosExpedienteBox"));
    m_expedienteBox->setAttribute(Qt::WA_StyledBackground);
    auto *box = new QHBoxLayout(m_expedienteBox);
    box->setContentsMargins(10, 0, 4, 0);
    box->setSpacing(2);
    m_expediente->setObjectName(QStringLiteral("pagosExpedienteField"));
    m_expediente->setPlaceholderText(QStringLiteral("Buscar expediente…"));
    m_expediente->setFrame(false);
    box->addWidget(m_expediente, 1);
    m_quitar->setObjectName(QStringLiteral("pagosQuitarExpediente"));
    m_quitar->setToolTip(QStringLiteral("Quitar filtro de expediente"));
    m_quitar->setAutoRaise(true);
    connect(m_quitar, &QToolButton::clicked, this, [this] { m_screen.setFiltroExpediente(std::nullopt); });
    box->addWidget(m_quitar);
    m_agrupada->setObjectName(QStringLiteral("pagosVistaAgrupada"));
    m_agrupada->setCheckable(true);
    m_agrupada->setAutoRaise(true);
    connect(m_agrupada, &QToolButton::clicked, this, [this] { m_controller.toggleVistaAgrupadaPorExpediente(); });
    box->addWidget(m_agrupada);

    m_periodo->setObjectName(QStringLiteral("pagosPeriodoButton"));
    m_periodo->setCursor(Qt::PointingHandCursor);
    connect(m_periodo, &QPushButton::clicked, this, &PorPagarNarrowExpedienteMesRow::openPeriodoPicker);
    m_spinner->hide();

    m_row->addWidget(m_expedienteBox, 1);
    m_row->addWidget(m_periodo, 1);
    followKorvanTheme(this, [this] { restyle(); });
    setNarrow(false);
}

void PorPagarNarrowExpedienteMesRow::setNarrow(bool narrow)
{
    m_narrow = narrow;
    m_row->setSpacing(gap());
    setFixedHeight(barHeight());
    restyle();
}

void PorPagarNarrowExpedienteMesRow::sync()
{
    const std::optional<QString> &clave = m_screen.state().filtros.expediente;
    if (!m_expediente->hasFocus()) {
        QString label;
        if (clave)
            label = pagarExpedienteLabel(*clave, m_controller.gastos());
        if (m_expediente->text() != label)
            m_expediente->setText(label);
    }
    m_quitar->setVisible(clave.has_value());
    m_agrupada->setChecked(m_controller.vistaAgrupadaPorExpediente());
    const bool cargando = m_controller.cargando();
    m_periodo->setEnabled(!cargando);
    m_spinner->setVisible(cargando);
    restyle();
}

void PorPagarNarrowExpedienteMesRow::openPeriodoPicker()
{
    if (m_controller.cargando())
        return;
    QPointer<PorPagarNarrowExpedienteMesRow> self(this);
    showKorvanPeriodoPickerMultiDialog(this, m_periodo, m_controller.mesesFiltro(), [self](const MesesSeleccion &meses) {
        if (self)
            self->m_controller.setMesesFiltro(meses);
    });
}

void PorPagarNarrowExpedienteMesRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updatePeriodoText();
}

void PorPagarNarrowExpedienteMesRow::updatePeriodoText()
{
    const QString label = periodoFiltroLabel(m_controller.mesesFiltro());
    m_periodo->setToolTip(label);
    const int room = std::max(0, m_periodo->width() - (m_narrow ? 16 : 32) - 28);
    m_periodo->setText(m_periodo->fontMetrics().elidedText(label, Qt::ElideRight, room > 0 ? room : 400));
    m_spinner->move(m_narrow ? 8 : 16, (m_periodo->height() - m_spinner->height()) / 2);
}

void PorPagarNarrowExpedienteMesRow::restyle()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const QString borde = cssColor(korvan_color::withAlpha(t.scheme.outline, 0.5));
    const int h = barHeight() - 2;
    m_expedienteBox->setStyleSheet(
        QStringLiteral("QWidget#pagosExpedienteBox { border: 1px solid %1; border-radius: 12px; }"
                       " QLineEdit#pagosExpedienteField { background: transparent; border: none; }")
            .arg(borde));
    m_expedienteBox->setFixedHeight(barHeight());
    m_quitar->setIcon(MaterialIcons::icon(QStringLiteral("close_rounded"), t.scheme.onSurfaceVariant));
    m_agrupada->setIcon(MaterialIcons::icon(QStringLiteral("account_tree_outlined"),
                                            m_agrupada->isChecked() ? t.scheme.primary : t.scheme.onSurfaceVariant));
    const bool cargando = m_controller.cargando();
    m_periodo->setIcon(cargando ? QIcon() : MaterialIcons::icon(QStringLiteral("calendar_month_rounded"), t.scheme.onSurfaceVariant));
    m_periodo->setIconSize(QSize(20, 20));
    const MesesSeleccion meses = m_controller.mesesFiltro();
    const bool todos = !meses || meses->isEmpty();
    m_periodo->setStyleSheet(
        QStringLiteral("QPushButton#pagosPeriodoButton { text-align: left; border-radius: 12px; padding: 0 %1px %2;"
                       " min-height: %3px; max-height: %3px; border: 1px solid %4; color: %5; background: transparent; }")
            .arg(m_narrow ? 8 : 16)
            .arg(cargando ? QStringLiteral("0 %1px").arg(m_narrow ? 32 : 40) : QString())
            .arg(h)
            .arg(borde)
            .arg(cssColor(todos ? t.scheme.onSurfaceVariant : t.scheme.onSurface)));
    m_spinner->setColor(t.scheme.primary);
    updatePeriodoText();
}
