#pragma once

#include "core/io/local_document.h"
#include "features/modules/contabilidad/api/contabilidad_modelos.h"
#include "features/modules/sire/domain/sire_libro_guardado.h"
#include "features/modules/sire/domain/sire_libro_reglas.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class ContabilidadRepository;
class FinanzasPeriodoStore;
class Ticker;

enum class SireAvisoTipo { exito, info, error, advertencia };

// What the SIRE book needs from the platform, handed in so the state runs
// without widgets (tests answer them).
struct SireLibroDependencias
{
    // The file dialog for one ZIP; none when cancelled.
    std::function<std::optional<PlatformFile>()> elegirZip;
    // The save dialog: title and suggested name; none or empty when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString titulo, QString nombre)> elegirDestino;
    // Writes the bytes where the user chose (writeBytesToPath when empty).
    std::function<QCoro::Task<void>(QString ruta, QByteArray bytes)> escribir;
    // The documents-folder fallback (saveZipBytes when empty).
    std::function<QCoro::Task<std::optional<QString>>(QByteArray bytes, QString nombre)> guardarEnDocumentos;
    // Tells billing the sales register changed (the navigation bus when empty).
    std::function<void()> avisarLibroVentas;
};

// The whole state of one SIRE register screen (purchases or sales) and its
// operations: the token, the download from SIRE and the file flow, the
// processing summary, saving into the book, the saved book of a chosen
// period and the download cooldown. Widget-free: the screen draws it and
// shows its notices. Credentials and the SIRE token live only in plain
// members, never shown, logged or stored, and are wiped when it goes.
class SireLibroController : public QObject
{
    Q_OBJECT
public:
    SireLibroController(ContabilidadRepository &repo, FinanzasPeriodoStore *periodos, bool compras,
                        SireLibroDependencias deps = {}, QObject *parent = nullptr);
    ~SireLibroController() override;

    bool compras() const { return m_compras; }
    QString periodoScope() const;
    QString codigoRegistro() const { return m_compras ? QStringLiteral("RCE") : QStringLiteral("RVIE"); }

    // SIRE period (the wheels) and book period (the toolbar's button).
    int anioSire() const { return m_anioSire; }
    int mesSire() const { return m_mesSire; }
    QString periodoSire() const { return sirePeriodo(m_anioSire, m_mesSire); }
    void setPeriodoSire(int anio, int mes);
    int anioLibro() const { return m_anioLibro; }
    int mesLibro() const { return m_mesLibro; }
    QString periodoLibro() const { return sirePeriodo(m_anioLibro, m_mesLibro); }
    QString periodoLibroLabel() const { return sirePeriodoEtiqueta(m_anioLibro, m_mesLibro); }
    // A "YYYY-MM" text; false (nothing changed) unless it reads.
    bool aplicarPeriodoLibro(const QString &mes);
    // The picker's choice: applied, stored for the module, the book reloaded.
    void elegirPeriodoLibro(const QString &mes);

    const std::optional<QString> &modo() const { return m_modo; }
    void pickModo(const QString &modo);
    QString ticket() const { return m_ticket; }
    void setTicket(const QString &ticket);

    bool obteniendoToken() const { return m_obteniendoToken; }
    bool tokenListo() const { return m_tokenListo; }
    bool descargandoSire() const { return m_descargandoSire; }
    bool procesandoZip() const { return m_procesandoZip; }
    bool guardandoBd() const { return m_guardandoBd; }
    bool cargandoLibro() const { return m_cargandoLibro; }
    // The save stays closed while it runs and, after a lost answer, until
    // the book is read again.
    bool guardarAbierto() const { return !m_guardandoBd && !m_releyendoTrasGuardar; }
    int cooldownSegundos() const { return m_cooldownSegundos; }
    bool descargaBloqueada() const { return m_descargandoSire || m_cooldownSegundos > 0; }
    QString etiquetaBotonDescargar() const;
    // The muted note under the download button; empty when none.
    QString notaDescarga() const;

    const std::optional<QString> &error() const { return m_error; }
    const std::optional<SireProcesarResult> &resultado() const { return m_resultado; }
    bool descargaSireOk() const { return m_descargaSireOk; }
    const QByteArray &zipDescargado() const { return m_zipDescargado; }
    SireFiltroResumen filtroResumen() const { return m_filtro; }
    void tocarFiltro(SireFiltroResumen filtro);
    QList<QJsonObject> filasResumen() const;

    const SireLibroGuardado &libro() const { return m_libro; }
    bool libroCargado() const { return m_libroCargado; }
    QString busqueda() const { return m_busqueda; }
    void setBusqueda(const QString &texto);
    int limiteFilas() const { return m_limite; }
    void setLimiteFilas(int limite);
    QList<SireFila> filasLibro() const { return m_libro.filtrar(m_busqueda, m_limite); }

    // The operations: each returns when finished and never throws.
    QCoro::Task<void> obtenerTokenSire();
    QCoro::Task<void> descargarDesdeSire();
    QCoro::Task<void> elegirYSubirZip();
    QCoro::Task<void> guardarEnBd();
    QCoro::Task<void> cargarLibroGuardado();
    QCoro::Task<void> guardarZipDescargado();

    // Texts of the notices, for the screen and the tests.
    static QString textoZipDemasiadoGrande(qint64 maxBytes);
    static QString textoGuardadoIncierto();

signals:
    void changed();
    void aviso(SireAvisoTipo tipo, const QString &texto);
    // A period read from a file name: the wheels move to it.
    void periodoSireInferido(int anio, int mes);

private:
    void avisar(SireAvisoTipo tipo, const QString &texto) { emit aviso(tipo, texto); }
    void iniciarCooldown(bool limite);
    void cancelarCooldown();
    void olvidarSecretos();
    QString nombreZip() const;
    QCoro::Task<QString> pasosToken();
    QCoro::Task<void> pasosDescarga();
    QCoro::Task<SireProcesarResult> pasosSubirZip(QString nombre, QString periodo, QByteArray bytes);
    QCoro::Task<int> pasosGuardar(QList<QJsonObject> filas);
    QCoro::Task<void> pasosGuardarZip();

    ContabilidadRepository &m_repo;
    FinanzasPeriodoStore *m_periodos;
    bool m_compras;
    SireLibroDependencias m_deps;

    QString m_clientId;
    QString m_clientSecret;
    QString m_usuarioSol;
    QString m_claveSol;
    QString m_ruc;
    bool m_credencialesCargadas = false;
    QString m_ticket;
    std::optional<QString> m_tokenSire;
    // The token a running download holds, for the summary sync after a failure.
    QString m_tokenIntento;
    bool m_tokenListo = false;

    int m_anioSire = 0;
    int m_mesSire = 0;
    int m_anioLibro = 0;
    int m_mesLibro = 0;

    std::optional<QString> m_modo;
    bool m_obteniendoToken = false;
    bool m_descargandoSire = false;
    bool m_procesandoZip = false;
    bool m_guardandoBd = false;
    bool m_releyendoTrasGuardar = false;
    bool m_cargandoLibro = false;

    std::unique_ptr<Ticker> m_cooldown;
    int m_cooldownSegundos = 0;

    std::optional<QString> m_error;
    std::optional<SireProcesarResult> m_resultado;
    bool m_descargaSireOk = false;
    QByteArray m_zipDescargado;
    SireFiltroResumen m_filtro = SireFiltroResumen::todos;

    SireLibroGuardado m_libro;
    bool m_libroCargado = false;
    quint64 m_cargaLibro = 0;
    QString m_busqueda;
    int m_limite = SireLibroGuardado::kLimitePorDefecto;
};
