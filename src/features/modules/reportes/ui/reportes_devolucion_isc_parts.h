#pragma once

#include "core/ui/external_url.h"
#include "features/modules/reportes/domain/reportes_devolucion_isc_vista.h"
#include "features/modules/reportes/forms/reportes_confirm_export_pdf_form.h"

#include <QFrame>
#include <QLabel>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class EmpresaRepository;
class QComboBox;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The read-only band naming the refund's norm, purchase period and quarter
// (the subsidy screen feeds it its own text).
class ReportesNormaChip : public QLabel
{
    Q_OBJECT
public:
    explicit ReportesNormaChip(const QString &texto, QWidget *parent = nullptr);
};

// The service's pre-check of the quarter for the official macro: tone,
// title and summary; a tap on the header opens the visible problems.
class ReportesMacroPreflightCard : public QFrame
{
    Q_OBJECT
public:
    explicit ReportesMacroPreflightCard(const DevolucionIscPreflightMacro &preflight, QWidget *parent = nullptr);

    const devolucion_isc_vista::Preflight &vista() const { return m_vista; }
    bool expandido() const { return m_expandido; }
    void alternar();
    QLabel *encabezado() const { return m_titulo; }
    QScrollArea *lista() const { return m_lista; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void aplicar();

    devolucion_isc_vista::Preflight m_vista;
    bool m_expandido = false;
    QLabel *m_icono;
    QLabel *m_titulo;
    QLabel *m_chevron;
    QScrollArea *m_lista;
};

// The small chip of the confirmation dialogs.
QWidget *chillChip(const QColor &color, const QString &icon, const QString &texto, QWidget *parent = nullptr);

// The tappable link to the authority's filing page. Opening goes through
// openExternalUrl (http and https only); the link is then on the clipboard.
class ReportesPdsLinkBanner : public QFrame
{
    Q_OBJECT
public:
    ReportesPdsLinkBanner(QString etiqueta, QString url, QString mensajeAbierto, ExternalUrlOpener opener,
                          QWidget *parent = nullptr);
    const QString &url() const { return m_url; }
    QCoro::Task<void> abrir();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_url;
    QString m_mensaje;
    ExternalUrlOpener m_opener;
};

// What a twin of the confirmation dialog says and offers.
struct ConfirmExportPdfTextos
{
    QString icono;
    QString titulo;
    QStringList explicacion;
    QString iconoGalones;
    QString enlacePorDefecto;
    QString etiquetaEnlace;
    QString mensajeEnlace;
    QString confirmar;
    bool conAdjuntos = false;
};
// The refund's twin.
ConfirmExportPdfTextos confirmExportPdfTextosIsc();

// The dialog's body, bound to its form state.
class ConfirmExportPdfPanel : public QWidget
{
    Q_OBJECT
public:
    ConfirmExportPdfPanel(ConfirmExportPdfTextos textos, const QList<SubsidioDieselLinea> &lineas, QString url,
                          devolucion_isc_vista::Money money, EmpresaRepository *empresa, ExternalUrlOpener opener,
                          QWidget *parent = nullptr);

    ConfirmExportPdfForm &form() { return *m_form; }
    QPushButton *botonConfirmar() const { return m_confirmar; }
    QPushButton *botonCancelar() const { return m_cancelar; }
    QComboBox *cuentas() const { return m_combo; }
    ReportesPdsLinkBanner *banner() const { return m_banner; }

signals:
    void confirmado();
    void cancelado();

private:
    void aplicar();

    ConfirmExportPdfTextos m_textos;
    ConfirmExportPdfForm *m_form;
    ReportesPdsLinkBanner *m_banner;
    QWidget *m_seccion;
    QVBoxLayout *m_seccionLayout;
    QComboBox *m_combo = nullptr;
    QPushButton *m_confirmar;
    QPushButton *m_cancelar;
};

// Opens the dialog over `context`; none when cancelled or dismissed.
QCoro::Task<std::optional<ConfirmExportPdf>> mostrarConfirmExportPdf(QWidget *context, ConfirmExportPdfTextos textos,
                                                                     QList<SubsidioDieselLinea> lineas, QString url,
                                                                     devolucion_isc_vista::Money money,
                                                                     EmpresaRepository *empresa,
                                                                     ExternalUrlOpener opener = {});
