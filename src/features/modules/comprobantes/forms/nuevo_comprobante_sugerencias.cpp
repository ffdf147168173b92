/*
 * Offers descriptions for the detail lines of a voucher by ranking texts already used in existing
 * vouchers. For a line index it resolves the related expense, classifier texts, payment and
 * supplier RUC, and collects texts from the rows that match that context. The ranked list is then
 * narrowed by what the user typed, or its first entry is written straight into lines that lack a
 * real description. Two pieces of state tie the methods together: a one-entry ranking cache and
 * the list of line uids whose suggestions are hidden.
 */
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/domain/comprobante_montos_operacion.h"
#include "features/modules/comprobantes/domain/comprobante_proveedor_normalization.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <set>

namespace {

QString recortadoDe(const std::optional<QString> &t)
{
    return t.value_or(QString()).trimmed();
}

// The line's own classifier text, else its expense's.
QString conRespaldo(const std::optional<QString> &linea, const std::optional<QString> &gasto)
{
    const QString propia = recortadoDe(linea);
    return propia.isEmpty() ? recortadoDe(gasto) : propia;
}

// Tally for one distinct trimmed text. The two "mismo" fields count occurrences rather than flag
// them, so a text seen three times under the same payment outranks one seen there once.
struct ContadorTexto
{
    QString texto;
    int ocurrencias = 0;
    int mismoProveedor = 0;
    int mismoPago = 0;
};

} // namespace

// The ranked list of the last line context: the counters are built once per
// context and each keystroke only filters what they ranked.
struct NuevoComprobanteSheetState::CacheSugerencias
{
    // Joined context values that produced the ranking; a request with a different key replaces
    // both fields.
    QString clave;
    QStringList ranking;
};

// Falls back step by step: the expense linked to the line, looked for first in the selection and
// then through gastoPendienteParaTotales, next the selected expense at the same position, and last
// the main expense. A linked id that resolves nowhere does not stop the search, so the result can
// be an expense other than the linked one.
std::optional<GastoPendiente> NuevoComprobanteSheetState::gastoParaLineaDetalle(int indice) const
{
    if (indice < 0 || indice >= m_detalle.size())
        return std::nullopt;
    const QList<GastoPendiente> sel = gastosSeleccionados();
    if (const std::optional<qint64> id = m_detalle[indice].idGasto) {
        for (const GastoPendiente &g : sel) {
            if (g.idGasto == *id)
                return g;
        }
        if (auto g = gastoPendienteParaTotales(*id))
            return g;
    }
    if (indice < sel.size())
        return sel[indice];
    return m_gastoPrincipal;
}

// The typed RUC wins, then the selected purchase-book row, then the main expense. An empty result
// means no usable RUC, and opcionesDescripcionParaLinea then tries the expense of its own line.
QString NuevoComprobanteSheetState::rucProveedorActualParaSugerencias() const
{
    const QString delCampo = normalizarRucPeru11Digits(m_ruc);
    if (!delCampo.isEmpty())
        return delCampo;
    if (m_compraLibroSel) {
        for (const char *clave : {"ruc_proveedor", "ruc", "nro_doc"}) {
            const QString t = comprobante_json::texto(m_compraLibroSel->value(QLatin1String(clave))).trimmed();
            if (t.isEmpty())
                continue;
            const QString n = normalizarRucPeru11Digits(t);
            if (!n.isEmpty())
                return n;
            // The first key holding text decides. If that text does not normalise to a RUC, the
            // remaining keys are not tried and the main expense is used instead.
            break;
        }
    }
    if (m_gastoPrincipal)
        return normalizarRucPeru11Digits(m_gastoPrincipal->terceroRuc.value_or(QString()));
    return QString();
}

// Tells whether a text merely repeats the classifier, ignoring case and outer spaces. Empty text
// counts as a label too, so callers that need the difference must test for it. With generica
// "Bienes" and especifica "Papel", the texts "papel", "bienes · papel" and "BIENES·PAPEL" all
// match, while "Papel bond" does not.
bool NuevoComprobanteSheetState::textoEsEtiquetaClasificadorEconomico(const QString &texto, const QString &especifica,
                                                                      const QString &generica, const QString &grupo)
{
    const QString t = texto.trimmed().toLower();
    if (t.isEmpty())
        return true;
    const QString e = especifica.trimmed();
    const QString g = generica.trimmed();
    const QString r = grupo.trimmed();
    QStringList etiquetas;
    for (const QString &x : {e, g, r}) {
        if (!x.isEmpty())
            etiquetas << x;
    }
    if (!g.isEmpty() && !e.isEmpty()) {
        etiquetas << g + QStringLiteral(" · ") + e;
        etiquetas << g + QStringLiteral("·") + e;
    }
    if (!r.isEmpty() && !g.isEmpty() && !e.isEmpty())
        etiquetas << r + QStringLiteral(" · ") + g + QStringLiteral(" · ") + e;
    return std::any_of(etiquetas.cbegin(), etiquetas.cend(), [&](const QString &x) { return x.toLower() == t; });
}

// Gathers the context of one line and asks for its ranking. Each classifier field falls back to
// the expense separately, so a line with only its especifica set still takes generica and grupo
// from the expense.
QStringList NuevoComprobanteSheetState::opcionesDescripcionParaLinea(int indice) const
{
    if (indice < 0 || indice >= m_detalle.size())
        return {};
    const NuevoComprobanteLinea &l = m_detalle[indice];
    const std::optional<GastoPendiente> e = gastoParaLineaDetalle(indice);
    const std::optional<qint64> idEconomico = l.idEconomico ? l.idEconomico : (e ? e->idEconomico : std::nullopt);
    const QString especifica = conRespaldo(l.economicoEspecifica, e ? e->economicoEspecifica : std::nullopt);
    const QString generica = conRespaldo(l.economicoGenerica, e ? e->economicoGenerica : std::nullopt);
    const QString grupo = conRespaldo(l.economicoGrupo, e ? e->economicoGrupo : std::nullopt);
    QString ruc = rucProveedorActualParaSugerencias();
    if (ruc.isEmpty() && e)
        ruc = normalizarRucPeru11Digits(e->terceroRuc.value_or(QString()));
    // The payment used to favour texts: the expense's reference payment comes first, then the
    // payment selected in the form, then the draft payment if its id is at least 1.
    std::optional<qint64> idPago;
    if (e && e->idPagoReferenciaComprobantes)
        idPago = e->idPagoReferenciaComprobantes;
    else if (m_pagoSel)
        idPago = m_pagoSel->idPago;
    else if (e && e->idPagoBorrador && *e->idPagoBorrador >= 1)
        idPago = e->idPagoBorrador;
    return opcionesDescripcionItemComprobante(especifica, generica, grupo, idEconomico, idPago, ruc);
}

QStringList NuevoComprobanteSheetState::opcionesDescripcionItemComprobante(const QString &especifica,
                                                                           const QString &generica,
                                                                           const QString &grupo,
                                                                           std::optional<qint64> idEconomico,
                                                                           std::optional<qint64> idPago,
                                                                           const QString &ruc) const
{
    const QList<GastoPendiente> sel = gastosSeleccionados();
    QStringList idsSel;
    for (const GastoPendiente &g : sel)
        idsSel << QString::number(g.idGasto);
    const QString rucNorm = normalizarRucPeru11Digits(ruc);
    // Holds what the ranking depends on. The voucher rows themselves are not in the key, so a
    // change to them must show in m_versionListas or the old ranking is returned. The separator
    // U+001F keeps neighbouring fields from running together, and "-" marks an absent id.
    const QString clave = QStringList{QString::number(m_versionListas),
                                      idsSel.join(QLatin1Char(',')),
                                      especifica,
                                      generica,
                                      grupo,
                                      idEconomico ? QString::number(*idEconomico) : QStringLiteral("-"),
                                      idPago ? QString::number(*idPago) : QStringLiteral("-"),
                                      rucNorm}
                              .join(QChar(0x1F));
    if (m_cacheSugerencias && m_cacheSugerencias->clave == clave)
        return m_cacheSugerencias->ranking;

    // Economic ids a row must relate to: the line's own id if it has one, otherwise those of the
    // selected expenses. If the set stays empty, rows are matched against the selected expenses
    // through cpePerteneceAFila instead.
    QSet<qint64> objetivo;
    if (idEconomico)
        objetivo.insert(*idEconomico);
    else {
        for (const GastoPendiente &g : sel) {
            if (g.idEconomico)
                objetivo.insert(*g.idEconomico);
        }
    }
    // Each expense's economic item looked up once per build.
    QHash<qint64, std::optional<qint64>> economicoDeGasto;
    const auto economicoDe = [&](qint64 idGasto) {
        // A failed lookup is stored as well, so an expense without an economic id is not searched
        // for again on each row.
        auto it = economicoDeGasto.constFind(idGasto);
        if (it != economicoDeGasto.constEnd())
            return *it;
        const std::optional<GastoPendiente> g = gastoPendienteParaTotales(idGasto);
        const std::optional<qint64> e = g ? g->idEconomico : std::nullopt;
        economicoDeGasto.insert(idGasto, e);
        return e;
    };
    const auto enObjetivo = [&](const std::optional<qint64> &e) { return e && objetivo.contains(*e); };
    QList<FilaRendicionFiscal> filas;
    if (objetivo.isEmpty()) {
        for (const GastoPendiente &g : sel)
            filas.append(filaRendicionDesdeGasto(g, m_pagos));
    }
    // With target ids, a row qualifies through its own id_economico, through an expense listed in
    // ids_gasto, or through an entry of its expense snapshot. One match is enough, and the later
    // sources are read only when the earlier ones fail.
    const auto relevante = [&](const QJsonObject &row) {
        if (objetivo.isEmpty()) {
            return std::any_of(filas.cbegin(), filas.cend(),
                               [&](const FilaRendicionFiscal &f) { return cpePerteneceAFila(row, f); });
        }
        if (enObjetivo(comprobante_json::entero(row.value(QStringLiteral("id_economico")))))
            return true;
        const QJsonValue ids = row.value(QStringLiteral("ids_gasto"));
        if (ids.isArray()) {
            for (const QJsonValue &v : ids.toArray()) {
                if (const std::optional<qint64> id = comprobante_json::entero(v); id && enObjetivo(economicoDe(*id)))
                    return true;
            }
        }
        if (const std::optional<QJsonArray> snap = gastosRendicionSnapshotList(row)) {
            for (const QJsonValue &v : *snap) {
                if (!v.isObject())
                    continue;
                const QJsonObject m = v.toObject();
                if (enObjetivo(comprobante_json::entero(m.value(QStringLiteral("id_economico")))))
                    return true;
                if (const auto id = comprobante_json::entero(m.value(QStringLiteral("id_gasto")));
                    id && enObjetivo(economicoDe(*id)))
                    return true;
            }
        }
        return false;
    };

    QList<ContadorTexto> contadores;
    QHash<QString, int> posicion;
    // Adds one occurrence of a text, dropping empty texts and classifier labels, so the ranking
    // never contains a label of the requested classifier. Texts are told apart by exact case.
    const auto contar = [&](const QString &crudo, bool mismoProveedor, bool mismoPago) {
        const QString t = crudo.trimmed();
        if (t.isEmpty() || textoEsEtiquetaClasificadorEconomico(t, especifica, generica, grupo))
            return;
        auto it = posicion.constFind(t);
        int i = 0;
        if (it == posicion.constEnd()) {
            // An index is stored rather than a pointer because append may move the counters in
            // memory.
            i = static_cast<int>(contadores.size());
            posicion.insert(t, i);
            contadores.append({t});
        } else {
            i = *it;
        }
        ContadorTexto &c = contadores[i];
        ++c.ocurrencias;
        c.mismoProveedor += mismoProveedor ? 1 : 0;
        c.mismoPago += mismoPago ? 1 : 0;
    };
    // A row in both lists is read twice, as the service gave it twice.
    for (const QList<QJsonObject> *fuente : {&m_comprobantesExistentes, &m_entrada.comprobantes}) {
        for (const QJsonObject &row : *fuente) {
            if (!relevante(row))
                continue;
            const QString rucFila = normalizarRucPeru11Digits(rucProveedorDesdeComprobanteMap(row).value_or(QString()));
            // Both sides must be known; otherwise two missing RUCs would compare equal and count
            // as the same supplier.
            const bool mismoProveedor = !rucNorm.isEmpty() && !rucFila.isEmpty() && rucNorm == rucFila;
            const std::optional<qint64> pagoFila = comprobante_json::entero(row.value(QStringLiteral("id_pago")));
            const bool mismoPago = idPago && *idPago > 0 && pagoFila == idPago;
            for (const QJsonObject &d : comprobante_json::mapas(row.value(QStringLiteral("detalle_lineas")))) {
                const std::optional<qint64> e = comprobante_json::entero(d.value(QStringLiteral("id_economico")));
                // Skips a detail line only when both ids are known and differ. A detail line
                // without an id still counts, and the entries under "items" get no such check.
                if (idEconomico && e && *e != *idEconomico)
                    continue;
                contar(comprobante_json::texto(d.value(QStringLiteral("descripcion"))), mismoProveedor, mismoPago);
            }
            for (const QJsonObject &it : comprobante_json::mapas(row.value(QStringLiteral("items"))))
                contar(comprobante_json::texto(it.value(QStringLiteral("descripcion"))), mismoProveedor, mismoPago);
        }
    }
    // Same payment weighs most, then same supplier, then total use, then length. A text used once
    // under this payment goes ahead of one used nine times elsewhere. Full ties keep the order in
    // which the texts were first met.
    std::stable_sort(contadores.begin(), contadores.end(), [](const ContadorTexto &a, const ContadorTexto &b) {
        if (a.mismoPago != b.mismoPago)
            return a.mismoPago > b.mismoPago;
        if (a.mismoProveedor != b.mismoProveedor)
            return a.mismoProveedor > b.mismoProveedor;
        if (a.ocurrencias != b.ocurrencias)
            return a.ocurrencias > b.ocurrencias;
        return a.texto.size() > b.texto.size();
    });
    QStringList ranking;
    ranking.reserve(contadores.size());
    for (const ContadorTexto &c : std::as_const(contadores))
        ranking << c.texto;
    // Only the latest context is kept, so alternating between two lines with different contexts
    // rebuilds the ranking each time.
    if (!m_cacheSugerencias)
        m_cacheSugerencias = std::make_shared<CacheSugerencias>();
    m_cacheSugerencias->clave = clave;
    m_cacheSugerencias->ranking = ranking;
    return ranking;
}

// Drops texts that are the beginning of a longer one, ignoring case: from "Papel", "Papel bond"
// and "Papel bond A4" only the last remains. The result is ordered by length, so a caller that
// needs another order must restore it.
QStringList NuevoComprobanteSheetState::sugerenciasDescripcionSinPrefijosRedundantes(const QStringList &textos)
{
    QStringList porLargo;
    for (const QString &t : textos) {
        const QString r = t.trimmed();
        if (!r.isEmpty())
            porLargo << r;
    }
    // Longest first, so that when a text is examined, any longer text that could make it redundant
    // has already been handled.
    std::stable_sort(porLargo.begin(), porLargo.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // The retained texts in lower case, ordered: those that start with a text
    // follow it directly.
    std::set<QString> retenidos;
    QStringList out;
    for (const QString &t : std::as_const(porLargo)) {
        const QString bajo = t.toLower();
        bool redundante = false;
        for (auto it = retenidos.lower_bound(bajo); it != retenidos.end() && it->startsWith(bajo); ++it) {
            // Equal length is not redundancy, so "Papel" and "PAPEL" both stay.
            if (it->size() > bajo.size()) {
                redundante = true;
                break;
            }
        }
        if (redundante)
            continue;
        retenidos.insert(bajo);
        out << t;
    }
    return out;
}

// Returns what to show while typing: nothing for an invalid or suppressed line, the ranking's best
// entries for empty input, otherwise the texts that contain the input anywhere, not just at the
// start.
QStringList NuevoComprobanteSheetState::opcionesDescripcionFiltradasParaLinea(int indice, const QString &valor) const
{
    if (indice < 0 || indice >= m_detalle.size() || sugerenciaDescripcionSuprimida(indice))
        return {};
    const QStringList ranking = opcionesDescripcionParaLinea(indice);
    const QString q = valor.trimmed().toLower();
    QStringList coinciden;
    for (const QString &t : ranking) {
        if (q.isEmpty() || t.toLower().contains(q))
            coinciden << t;
    }
    QStringList sin = sugerenciasDescripcionSinPrefijosRedundantes(coinciden);
    // Removing the prefixes sorted the texts by length, so their rank is put back here. With the
    // ranking "Lapicero", "Papel bond A4", the second would otherwise come first.
    QHash<QString, int> puesto;
    for (int i = 0; i < ranking.size(); ++i)
        puesto.insert(ranking[i], i);
    std::stable_sort(sin.begin(), sin.end(), [&](const QString &a, const QString &b) {
        const int pa = puesto.value(a, 9999);
        const int pb = puesto.value(b, 9999);
        if (pa != pb)
            return pa < pb;
        return a.size() > b.size();
    });
    // The cut comes last, so redundant prefixes take up no places and the highest-ranked texts
    // survive.
    if (sin.size() > kMaxSugerenciasDescripcion)
        sin = sin.mid(0, kMaxSugerenciasDescripcion);
    return sin;
}

// Suppression is recorded by line uid rather than by index, so it stays with the line when
// positions shift.
bool NuevoComprobanteSheetState::sugerenciaDescripcionSuprimida(int indice) const
{
    return indice >= 0 && indice < m_detalle.size() && m_sugerenciaSuprimida.contains(m_detalle[indice].uid);
}

// Lets suggestions appear again for one line, and signals a change only if they were really
// suppressed.
void NuevoComprobanteSheetState::reabrirSugerenciasDescripcion(int indice)
{
    if (indice < 0 || indice >= m_detalle.size())
        return;
    if (m_sugerenciaSuprimida.removeAll(m_detalle[indice].uid) > 0)
        emit changed();
}

// Rebuilds the list from the current lines, which also discards uids of lines that no longer
// exist.
void NuevoComprobanteSheetState::suprimirSugerenciasDescripcion()
{
    m_sugerenciaSuprimida.clear();
    for (const NuevoComprobanteLinea &l : std::as_const(m_detalle))
        m_sugerenciaSuprimida.append(l.uid);
    emit sugerenciasSuprimidas();
    emit changed();
}

void NuevoComprobanteSheetState::asignarDescripcionProgramatica(int indice, const QString &texto, bool suprimirOverlay)
{
    if (indice < 0 || indice >= m_detalle.size())
        return;
    // Keeps m_asignandoDescripcion above zero until the function returns, which includes the
    // changed() signal, so directly connected slots run while it is raised. Being a counter, it
    // survives nested assignments: an inner call returns it to 1, not 0.
    struct Profundidad
    {
        int &n;
        explicit Profundidad(int &c) : n(c) { ++n; }
        ~Profundidad() { --n; }
        Profundidad(const Profundidad &) = delete;
        Profundidad &operator=(const Profundidad &) = delete;
    } const profundidad(m_asignandoDescripcion);
    m_detalle[indice].descripcion = texto;
    if (suprimirOverlay && !m_sugerenciaSuprimida.contains(m_detalle[indice].uid))
        m_sugerenciaSuprimida.append(m_detalle[indice].uid);
    emit changed();
}

// Fills lines whose description is empty or just a classifier label with their top-ranked text,
// and leaves other descriptions untouched.
void NuevoComprobanteSheetState::aplicarSugerenciaDescripcionDesdeGastoSiAplica()
{
    if (m_detalle.isEmpty())
        return;
    bool alguna = false;
    for (int i = 0; i < m_detalle.size(); ++i) {
        const NuevoComprobanteLinea &l = m_detalle[i];
        const std::optional<GastoPendiente> e = gastoParaLineaDetalle(i);
        const QString d = l.descripcion.trimmed();
        const bool etiqueta = textoEsEtiquetaClasificadorEconomico(
            d, conRespaldo(l.economicoEspecifica, e ? e->economicoEspecifica : std::nullopt),
            conRespaldo(l.economicoGenerica, e ? e->economicoGenerica : std::nullopt),
            conRespaldo(l.economicoGrupo, e ? e->economicoGrupo : std::nullopt));
        if (!d.isEmpty() && !etiqueta)
            continue;
        const QStringList opciones = opcionesDescripcionParaLinea(i);
        if (!opciones.isEmpty()) {
            asignarDescripcionProgramatica(i, opciones.first(), true);
            // Set only when a text was filled in; clearing a label neither sets it nor hides that
            // line's suggestions.
            alguna = true;
        } else if (!d.isEmpty()) {
            // A classifier label is no description.
            asignarDescripcionProgramatica(i, QString(), false);
        }
    }
    // One filled line is enough to hide the suggestions of all lines, including those that were
    // skipped.
    if (alguna)
        suprimirSugerenciasDescripcion();
}
