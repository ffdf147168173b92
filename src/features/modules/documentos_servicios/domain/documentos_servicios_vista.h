#pragma once

#include "features/modules/documentos_servicios/models/expediente_documental.h"

#include <QDate>
#include <QList>
#include <QMarginsF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

// The dossier screen's filters as the user left them: the five donut keys
// ("v:…" or "__sin__", none = no filter) and the search text as typed.
struct DocumentosServiciosFiltros
{
    std::optional<QString> cliente;
    std::optional<QString> ejecutora;
    std::optional<QString> grupo;
    std::optional<QString> generica;
    std::optional<QString> especifica;
    QString busqueda;

    bool algunKpi() const { return cliente || ejecutora || grupo || generica || especifica; }
    QString consulta() const { return busqueda.trimmed().toLower(); }
};

// The dimensions a donut leaves out of the filter: its own.
struct DocumentosServiciosOmitir
{
    bool cliente = false;
    bool ejecutora = false;
    bool grupo = false;
    bool generica = false;
    bool especifica = false;
};

// The index window of the page indicator.
struct DocumentosIndicadorVentana
{
    int inicio = 0;
    int fin = 0;
    bool puntosAntes = false;
    bool puntosDespues = false;
};

// How one carousel page is drawn at its distance from the centre.
struct DocumentosCarruselPagina
{
    double escala = 1;
    double opacidad = 1;
    double desplazamientoX = 0;
    double desplazamientoY = 0;
    double giro = 0; // radians about the vertical axis
    double perspectiva = 0;
    QMarginsF margen;
};

// What every keystroke compares, built once per load: each dossier's
// lower-cased search text and its filter keys.
struct DocumentosServiciosIndice
{
    struct Claves
    {
        QString texto;
        QString cliente;
        QString ejecutora;
        QStringList grupos, genericas, especificas;     // key per value, as listed
        QList<std::array<QString, 3>> rutas;           // group, generic, specific keys
    };
    QList<Claves> claves;

    static DocumentosServiciosIndice de(const QList<ExpedienteServicioResumen> &lista);
};

// The widget-free rules of the dossier screen and its carousel: dates of the
// month filter, the filter passes, identity keys, the page indicator and the
// page and flip figures (the matrices are the carousel's). Pure functions.
class DocumentosServiciosVista
{
public:
    using EcoKey = std::optional<QString>;

    static inline const QString kPeriodoScope = QStringLiteral("documentos_servicios");

    static QString ymd(const QDate &d);
    // From the selected "YYYY-MM" months (none or empty: two years back to
    // the end of `hoy`'s month): the first and the last day.
    static std::pair<QString, QString> rangoDesdeMeses(const std::optional<QStringList> &meses, const QDate &hoy);

    static QString kpiFilterSignature(const DocumentosServiciosFiltros &f);
    static QString carouselKey(qsizetype n, const QString &firma);
    static QString cardKey(qint64 idServicio, const QString &firma);
    static QString detailKey(qint64 idServicio, const EcoKey &grupo, const EcoKey &generica, const EcoKey &especifica);

    static bool matchEcoLista(const QStringList &valores, const EcoKey &key);
    // Routes first; a dossier without routes by its flat lists.
    static bool matchEcoRutas(const ExpedienteServicioResumen &e, const EcoKey &grupo, const EcoKey &generica,
                              const EcoKey &especifica);
    // The lower-cased texts a search looks in, joined by '\n': built once per load.
    static QString textoBusqueda(const ExpedienteServicioResumen &e);
    static bool pasa(const ExpedienteServicioResumen &e, const QString &texto, const DocumentosServiciosFiltros &f,
                     const DocumentosServiciosOmitir &omitir);
    // The places in `lista` of the dossiers that pass, in the list's order;
    // `textos` are textoBusqueda of each dossier.
    static QList<int> filtrados(const QList<ExpedienteServicioResumen> &lista, const QStringList &textos,
                                const DocumentosServiciosFiltros &f, const DocumentosServiciosOmitir &omitir = {});

    // The same over a load's index: no key is built per keystroke.
    static QList<int> filtrados(const DocumentosServiciosIndice &indice, const DocumentosServiciosFiltros &f,
                                const DocumentosServiciosOmitir &omitir = {});

    enum class Eco { grupo, generica, especifica };
    static const QStringList &valoresEco(const ExpedienteServicioResumen &e, Eco eco);
    // Per dossier: "__sin__" for an empty list, else each distinct key once.
    static QStringList ecoKeysDe(const ExpedienteServicioResumen &e, Eco eco);

    static DocumentosIndicadorVentana ventanaIndicador(int n, int activo);
    static double viewportFraction(int anchoVentana) { return anchoVentana >= 600 ? 0.75 : 0.70; }
    static QSize kpiCardSize(int anchoVentana);

    static DocumentosCarruselPagina pagina(double diff, bool compact);
    // The card's turn at the eased value t: none when a face is shown flat.
    static std::optional<DocumentosCarruselPagina> flip(double t);
    static double easeInOutCubic(double t);
    static double easeOutCubic(double t);
};
