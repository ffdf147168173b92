/*
 * Lets the user settle who bears a service's detraction, or shows the settled choice as one line.
 * In the first-step mode the panel calls resolver, which sends the choice once and passes the
 * answer to aplicar. An unknown outcome closes the panel and offers a look-up through
 * comprobarDeNuevo, which ends in aplicar as well. m_resolviendo and m_enDuda hold the state
 * between these steps, and refrescar must follow each change to them so the controls match.
 */
#include "features/modules/finanzas/ui/cobro_detraccion_section.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/finanzas/ui/detraccion_resolucion_panel.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kTagSeccion = QStringLiteral("cobro-detraccion");

QString exitoDe(const QString &modo)
{
    if (modo == QLatin1String("cliente"))
        return QStringLiteral("Cliente asume la detracción. El neto a cobrar es total − detracción.");
    if (modo == QLatin1String("empresa"))
        return QStringLiteral("Gasto de detracción registrado. Revísalo en Pagos.");
    return QStringLiteral("Detracción exonerada. El cliente debe el total.");
}

} // namespace

// The mode fixes which children exist for the widget's whole life: panel, doubt label and look-up
// button, or just the inline label. The pointers of the other mode stay null, which refrescar and
// aplicar rely on.
CobroDetraccionSection::CobroDetraccionSection(Params params, QWidget *parent)
    : QWidget(parent), m_p(std::move(params))
{
    setObjectName(QStringLiteral("cobroDetraccionSection"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    if (m_p.mode == CobroDetraccionSectionMode::pasoInicial) {
        // The panel gets the task itself, so it can wait until the choice has been applied.
        m_panel = new DetraccionResolucionPanel([this](QString modo) { return resolver(std::move(modo)); },
                                                std::nullopt, this);
        col->addWidget(m_panel);
        m_duda = new QLabel(this);
        m_duda->setWordWrap(true);
        m_duda->setObjectName(QStringLiteral("detraccionDuda"));
        col->addWidget(m_duda);
        m_comprobar = new QPushButton(QStringLiteral("Comprobar de nuevo"), this);
        m_comprobar->setObjectName(QStringLiteral("detraccionComprobar"));
        setKorvanStyleVariant(m_comprobar, KorvanStyleVariant::textButton);
        connect(m_comprobar, &QPushButton::clicked, this, [this] { startDetached(comprobarDeNuevo(), kTagSeccion); });
        col->addWidget(m_comprobar, 0, Qt::AlignRight);
        followKorvanTheme(m_duda, [this] {
            const KorvanThemeData t = KorvanTheme::of(m_duda);
            t.text.bodySmall.withWeight(500).withColor(t.scheme.onSurfaceVariant).applyTo(m_duda);
        });
    } else {
        m_inline = new QLabel(textoInline(m_p.servicio), this);
        m_inline->setWordWrap(true);
        m_inline->setObjectName(QStringLiteral("detraccionInline"));
        followKorvanTheme(m_inline, [this] {
            const KorvanThemeData t = KorvanTheme::of(m_inline);
            t.text.bodySmall.withWeight(500).withColor(t.scheme.onSurfaceVariant).applyTo(m_inline);
        });
        col->addWidget(m_inline);
        // An undecided service gives no text, so the label is hidden and takes up no room.
        m_inline->setVisible(!m_inline->text().isEmpty());
    }
    refrescar();
}

// A choice still to be made wins over any stored mode, and an unrecognised mode gives an empty
// line too. For "empresa" the text depends on whether the expense has an id: with one it points to
// Pagos, without one it names just who bears it.
QString CobroDetraccionSection::textoInline(const ServicioPendiente &s)
{
    const QString modo = s.modoDetraccion.value_or(QString()).trimmed().toLower();
    if (s.debeElegirDetraccion())
        return {};
    if (modo == QLatin1String("cliente"))
        return QStringLiteral("Asumida por cliente — neto a cobrar: total − detracción");
    if (modo == QLatin1String("empresa"))
        return s.idGastoDetraccion ? QStringLiteral("Gasto de detracción registrado en Pagos")
                                   : QStringLiteral("Asumida por la empresa");
    if (modo == QLatin1String("exonerada"))
        return QStringLiteral("Detracción exonerada");
    return {};
}

void CobroDetraccionSection::refrescar()
{
    if (!m_panel)
        return;
    // An unknown outcome keeps the choice closed until a look-up tells.
    m_panel->setResolviendo(m_resolviendo || m_enDuda);
    m_duda->setVisible(m_enDuda);
    m_comprobar->setVisible(m_enDuda && !m_resolviendo);
}

// The mode is taken by value because the coroutine still needs it after suspending. A second call
// while one is running, or while an outcome is in doubt, returns at once, so the decision is not
// sent twice.
QCoro::Task<void> CobroDetraccionSection::resolver(QString modo)
{
    const AliveGuard alive(this);
    if (m_resolviendo || m_enDuda || !m_p.resolver)
        co_return;
    m_resolviendo = true;
    refrescar();
    QCoro::Task<Decision> enviando = m_p.resolver(modo);
    const Decision d = co_await std::move(enviando);
    // The sheet may be closed during the wait, so no member may be touched before this check.
    if (!alive)
        co_return;
    QCoro::Task<void> aplicando = aplicar(d, modo);
    co_await std::move(aplicando);
}

// Runs just when an outcome is in doubt and nothing else is in flight. The answer is applied with
// the mode remembered from the doubtful send: if "cliente" was left unknown, a look-up that finds
// it issued reports the success text for "cliente".
QCoro::Task<void> CobroDetraccionSection::comprobarDeNuevo()
{
    const AliveGuard alive(this);
    if (m_resolviendo || !m_enDuda || !m_p.comprobar)
        co_return;
    m_resolviendo = true;
    refrescar();
    QCoro::Task<Decision> mirando = m_p.comprobar();
    const Decision d = co_await std::move(mirando);
    if (!alive)
        co_return;
    const QString modo = m_modoEnDuda;
    QCoro::Task<void> aplicando = aplicar(d, modo);
    co_await std::move(aplicando);
}

QCoro::Task<void> CobroDetraccionSection::aplicar(Decision d, QString modo)
{
    const AliveGuard alive(this);
    // The doubt is recomputed from each answer, so a look-up that is again unknown keeps the mode,
    // and any other outcome clears it and reopens the panel.
    m_enDuda = d.fin == IssueEnd::unknown;
    m_modoEnDuda = m_enDuda ? modo : QString();
    if (m_duda)
        m_duda->setText(m_enDuda ? d.texto : QString());
    // Success needs the issued outcome together with both the service and the result. Otherwise
    // the text goes to an error message, except in doubt, where the label already shows it.
    if (d.fin != IssueEnd::issued || !d.servicio || !d.resultado) {
        if (!d.texto.isEmpty() && !m_enDuda)
            MirethFeedback::error(d.texto);
        m_resolviendo = false;
        refrescar();
        co_return;
    }
    const ServicioPendiente actualizado = *d.servicio;
    if (m_p.mode == CobroDetraccionSectionMode::pasoInicial && m_p.onEleccionCompleta) {
        QCoro::Task<void> completando = m_p.onEleccionCompleta(modo, *d.resultado, actualizado);
        co_await std::move(completando);
    } else {
        if (m_p.onServicioActualizado)
            m_p.onServicioActualizado(actualizado);
        // These two modes ask for the pending amount to be recalculated; "empresa" does not.
        if ((modo == QLatin1String("cliente") || modo == QLatin1String("exonerada")) && m_p.onPendienteRecalculado)
            m_p.onPendienteRecalculado();
    }
    MirethFeedback::success(exitoDe(modo));
    // The completion callback may have closed the sheet. The success message above uses just the
    // local mode, but the members below need the widget alive.
    if (!alive)
        co_return;
    m_resolviendo = false;
    refrescar();
}
