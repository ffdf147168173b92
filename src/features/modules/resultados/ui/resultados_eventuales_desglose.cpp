/*
 * Shows two collapsible cards of grouped amounts, an optional note between them, and a closing
 * block with both totals and their sum. The constructor and setDatos store the data and then run
 * construir, which asks for a new body and fills it from m_datos, so nothing is patched in place.
 * The rows of a card come from lista, through a callback handed to agregarCard, and cards and rows
 * are registered under text keys.
 */
#include "features/modules/resultados/ui/resultados_eventuales_desglose.h"

#include "features/modules/resultados/ui/resultados_desglose_partes.h"

#include <QVBoxLayout>

using namespace resultados_desglose;

namespace {

QList<EventualesEspecificaTotales> visiblesDe(const EventualesGrupoTotales &g)
{
    QList<EventualesEspecificaTotales> out;
    for (const EventualesEspecificaTotales &e : g.especificas)
        if (presente(e.monto))
            out.append(e);
    return out;
}

} // namespace

bool eventualesGrupoExpandible(const EventualesGrupoTotales &grupo)
{
    const QList<EventualesEspecificaTotales> v = visiblesDe(grupo);
    // A row opens only if its body would add something. A group "Luz" whose one visible entry is
    // also "Luz" stays shut, even with a second entry at 0.00; an entry named otherwise makes it
    // open.
    return v.size() >= 2 || (v.size() == 1 && v.first().label != grupo.label);
}

ResultadosEventualesDesglose::ResultadosEventualesDesglose(ResultadosEventualesDesgloseDatos datos, QWidget *parent)
    : VistaDesglose(parent), m_datos(std::move(datos))
{
    setObjectName(QStringLiteral("ResultadosEventualesDesglose"));
    construir();
}

void ResultadosEventualesDesglose::setDatos(ResultadosEventualesDesgloseDatos datos)
{
    m_datos = std::move(datos);
    construir();
}

QWidget *ResultadosEventualesDesglose::lista(const QList<EventualesGrupoTotales> &grupos, QColor color,
                                             const QString &prefijo, QWidget *parent)
{
    if (grupos.isEmpty())
        return textoAtenuado(QStringLiteral("Sin registros"), parent);
    auto *panel = new PanelBarra(color, parent);
    for (int i = 0; i < int(grupos.size()); ++i) {
        const EventualesGrupoTotales &g = grupos[i];
        // Keys go by position, such as "ev-0"; the prefix keeps the two cards' rows apart.
        const QString clave = prefijo + QLatin1Char('-') + QString::number(i);
        auto *fila = new GenericaNivel3(g.label, g.total, color, eventualesGrupoExpandible(g), {}, panel);
        const QList<EventualesEspecificaTotales> visibles = visiblesDe(g);
        // Set after construction because the body needs the row as its parent. The visible entries
        // are copied, since the body is made on first opening, after this loop has ended.
        fila->setCuerpo([fila, visibles, color] {
            auto *col = new QWidget(fila);
            auto *lay = new QVBoxLayout(col);
            // The left margin of 24 puts these lines under the row's label, which starts after the
            // icon's 18 and a gap of 6.
            lay->setContentsMargins(24, 0, 0, 6);
            lay->setSpacing(2);
            for (const EventualesEspecificaTotales &e : visibles)
                lay->addWidget(new Fila(e.label, textoMonto(col, e.monto), TonoMonto::de(color), {}, col));
            return col;
        });
        panel->columna()->addWidget(fila);
        registrarFila(fila, clave);
    }
    return panel;
}

void ResultadosEventualesDesglose::construir()
{
    // The note is optional, so the pointer is cleared first; without a note it would still refer
    // to the label of an earlier build.
    m_nota = nullptr;
    QVBoxLayout *lay = nuevoCuerpo();
    const QColor ambar = QColor::fromRgba(resultados_colores::kAmbar);
    const QColor indigo = QColor::fromRgba(resultados_colores::kIndigo);
    const auto card = [&](const QString &clave, const QString &titulo, Decimal total,
                          const QList<EventualesGrupoTotales> &grupos, QColor color, const QString &prefijo) {
        // The inner callback copies its values, so it does not depend on references from this
        // call.
        agregarCard(lay, clave, titulo, total, std::nullopt,
                    [this, grupos, color, prefijo](QWidget *c) { return lista(grupos, color, prefijo, c); });
    };
    card(QStringLiteral("eventuales"), QStringLiteral("Eventuales"), m_datos.totalEventuales, m_datos.gruposEventuales,
         ambar, QStringLiteral("ev"));
    if (m_datos.nota) {
        m_nota = textoAtenuado(*m_datos.nota, cuerpo());
        lay->addWidget(m_nota);
    }
    card(QStringLiteral("admin"), QStringLiteral("Administrativos"), m_datos.totalAdministrativos,
         m_datos.gruposAdministrativos, indigo, QStringLiteral("ad"));
    BloqueDato resultado;
    resultado.color = ambar;
    resultado.titulo = QStringLiteral("Resultado");
    resultado.filas = {{ambar, false, QStringLiteral("Eventuales"), m_datos.totalEventuales},
                       {ambar, false, QStringLiteral("Administrativos"), m_datos.totalAdministrativos}};
    resultado.labelTotal = QStringLiteral("Total");
    resultado.total = m_datos.totalEventuales + m_datos.totalAdministrativos;
    // With this set, amber colours just the panel and its bar; title and amounts take the theme's
    // text colours.
    resultado.colorPorSigno = true;
    m_resultado = bloqueFilas(resultado, cuerpo());
    lay->addWidget(m_resultado);
    // Takes up the spare height, so the blocks stay together at the top.
    lay->addStretch(1);
}
