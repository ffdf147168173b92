/*
 * Loads and caches one thumbnail per key. A request answers at once from the cache or starts a
 * detached coroutine that downloads bytes, turns them into a small picture, fills the pending
 * result kept in the map and then emits a signal. Clearing the cache raises a generation number,
 * so loads begun before it still run to their end but announce nothing.
 */
#include "features/modules/comprobantes/ui/comprobantes_miniaturas.h"

#include "core/async/async.h"
#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/general/media/ui/media_image.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"

#include <QJsonDocument>
#include <QPointer>

namespace {

// Twice the 48 × 58 frame, for high-density screens.
constexpr QSize kCaja(96, 116);

} // namespace

ComprobantesMiniaturas::ComprobantesMiniaturas(comprobantes_textos::DescargaArchivo descarga, QObject *parent)
    : QObject(parent)
    , m_descarga(std::move(descarga))
{
}

QString ComprobantesMiniaturas::clave(const ComprobantesListadoModel &m, const QJsonObject &vigente)
{
    // The prefixes keep the kinds of key apart: voucher 7 gives "c:7" and file 7 gives "a:7". An
    // id of 0 or below falls through to the file.
    if (const std::optional<qint64> id = comprobantes_listado::idComprobanteDesdeMap(vigente); id && *id >= 1)
        return QStringLiteral("c:%1").arg(*id);
    if (const std::optional<qint64> archivo = idArchivoAdjuntoPreferidoDesdeComprobanteCanonico(vigente, m.comprobantes()))
        return QStringLiteral("a:%1").arg(*archivo);
    // A map without either is known only by what it holds.
    return QStringLiteral("m:%1").arg(qHash(QJsonDocument(vigente).toJson(QJsonDocument::Compact)));
}

QList<qint64> ComprobantesMiniaturas::candidatos(const ComprobantesListadoModel &m, const QJsonObject &vigente)
{
    return comprobantes_textos::candidatosArchivo(m, vigente, std::nullopt);
}

ComprobantesMiniaturas::Miniatura ComprobantesMiniaturas::pedir(const QString &clave, std::optional<qint64> propio,
                                                                Candidatos candidatos)
{
    if (const std::optional<Miniatura> actual = estado(clave))
        return *actual;
    // Kept before the load first waits: a rebuild meanwhile finds it.
    Resultado resultado;
    _miniaturaFutures.insert(clave, resultado);
    ++m_iniciadas;
    // The load takes the generation current at its start, which it compares again at its end.
    startDetached(cargar(clave, propio, std::move(candidatos), resultado, m_generacion),
                  QStringLiteral("[ComprobantesMiniaturas]"));
    // Read again because a load that never had to wait is already done here. The default covers an
    // entry removed meanwhile, as when a slot of lista calls vaciar.
    return estado(clave).value_or(Miniatura{});
}

std::optional<ComprobantesMiniaturas::Miniatura> ComprobantesMiniaturas::estado(const QString &clave) const
{
    const auto it = _miniaturaFutures.constFind(clave);
    if (it == _miniaturaFutures.cend())
        return std::nullopt;
    if (!it->isDone())
        return Miniatura{};
    // Called without co_await, which is valid only because isDone was checked above.
    const std::optional<QImage> imagen = it->await_resume();
    if (!imagen || imagen->isNull())
        return Miniatura{Estado::icono, {}};
    return Miniatura{Estado::imagen, *imagen};
}

int ComprobantesMiniaturas::documentosGrupo(const QString &claveGrupo, const std::function<int()> &contar)
{
    const auto it = m_documentosGrupo.constFind(claveGrupo);
    if (it != m_documentosGrupo.cend())
        return *it;
    const int n = contar ? contar() : 0;
    // A missing counter is stored as 0, and that 0 stays until vaciar.
    m_documentosGrupo.insert(claveGrupo, n);
    return n;
}

void ComprobantesMiniaturas::vaciar()
{
    _miniaturaFutures.clear();
    m_documentosGrupo.clear();
    ++m_generacion;
}

// The parameters are taken by value: the coroutine outlives the call that started it, so
// references would dangle after the first wait.
QCoro::Task<void> ComprobantesMiniaturas::cargar(QString clave, std::optional<qint64> propio, Candidatos candidatos,
                                                 Resultado resultado, quint64 generacion)
{
    const QPointer<ComprobantesMiniaturas> self(this);
    // Once the cache is gone (its screen closed) no further file is asked for.
    const comprobantes_textos::DescargaArchivo descarga =
        [self, d = m_descarga](qint64 idArchivo) -> QCoro::Task<std::optional<QByteArray>> {
        // This lambda is no coroutine itself, so the empty answer comes from a small one without
        // captures, called on the spot.
        if (!self)
            return []() -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; }();
        return d(idArchivo);
    };
    std::optional<QImage> imagen;
    try {
        // The same order as every candidate at once: the own file is the first of them.
        std::optional<QByteArray> bytes;
        if (propio) {
            QList<qint64> propios;
            propios.append(*propio);
            bytes = co_await comprobantes_textos::descargarPrimero(propios, descarga);
        }
        if ((!bytes || bytes->isEmpty()) && self && candidatos) {
            QList<qint64> resto = candidatos();
            // The own file was already tried: with 5 as own and 5, 8, 9 as candidates, only 8 and
            // 9 are asked for.
            if (propio)
                resto.removeAll(*propio);
            bytes = co_await comprobantes_textos::descargarPrimero(resto, descarga);
        }
        if (bytes && !bytes->isEmpty()) {
            // The hub's routines bound what a file from outside may cost:
            // past their ceiling or deadline they give nothing.
            const std::optional<QByteArray> png = co_await finanzasArchivoBytesToThumbPng(*bytes);
            if (png && !png->isEmpty())
                imagen = decodeCoverThumbnail(*png, kCaja);
        }
    } catch (const std::exception &) {
        // Any failure is the PDF icon until the next reload.
        imagen.reset();
    }
    // Set before the signal, so a slot that calls estado finds the final state.
    resultado.setValue(imagen);
    // A load begun in generation 0 that ends after one vaciar compares 0 with 1 and stays silent,
    // since its key may be loading anew.
    if (self && generacion == self->m_generacion)
        emit self->lista(clave);
}
