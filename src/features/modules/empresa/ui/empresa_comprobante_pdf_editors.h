#pragma once

#include "features/modules/empresa/models/empresa_comprobante_pdf.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CircularProgressIndicator;
class EmpresaRepository;
class EmpresaUploaderToggle;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;

// An image file as the picker hands it over.
struct LogoElegido
{
    QByteArray bytes;
    QString nombre;
};
using ElegirLogo = std::function<QCoro::Task<std::optional<LogoElegido>>()>;

// The file-open dialog for one image, its bytes read off the GUI thread; none when cancelled.
QCoro::Task<std::optional<LogoElegido>> elegirLogoConDialogo(QWidget *parent);

namespace comprobante_pdf_logo {
inline constexpr qint64 maxBytes = 2 * 1024 * 1024;
// The refusal of a picked file, or none; `nombre` gets the name to upload.
std::optional<QString> validar(const LogoElegido &archivo, QString &nombre);
} // namespace comprobante_pdf_logo

// Reads back the stored logo into the state; never throws, no toast.
QCoro::Task<void> cargarLogoEmpresa(EmpresaComprobantePdfState &state, EmpresaRepository &repository);
// The logo editor's button: pick, check, upload; toasts the outcome; never throws.
QCoro::Task<void> seleccionarYSubirLogoEmpresa(EmpresaComprobantePdfState &state, EmpresaRepository &repository,
                                               ElegirLogo elegir);

// The editors of the six voucher sections. Each is built once and follows the
// state on `changed()`; the text they hold is the state's, so closing and
// opening an editor shows the same texts and switches.

// Contact, networks or texts: the fields of that section (the contact editor
// also shows the company's header phone and e-mail).
class EmpresaComprobantePdfCamposEditor : public QWidget
{
    Q_OBJECT
public:
    EmpresaComprobantePdfCamposEditor(EmpresaComprobantePdfState &state, ComprobantePdfSection section,
                                      QWidget *parent = nullptr);
    QLineEdit *lineEdit(const QString &key) const { return m_lines.value(key); }
    QPlainTextEdit *textEdit(const QString &key) const { return m_texts.value(key); }
    QLabel *telefonoEmpresa() const { return m_telefono; }
    QLabel *correoEmpresa() const { return m_correo; }

private:
    void sync();

    EmpresaComprobantePdfState &m_state;
    ComprobantePdfSection m_section;
    QHash<QString, QLineEdit *> m_lines;
    QHash<QString, QPlainTextEdit *> m_texts;
    QLabel *m_telefono = nullptr;
    QLabel *m_correo = nullptr;
};

class EmpresaComprobantePdfLogoEditor : public QWidget
{
    Q_OBJECT
public:
    EmpresaComprobantePdfLogoEditor(EmpresaComprobantePdfState &state, std::function<void()> subirLogo,
                                    QWidget *parent = nullptr);
    EmpresaUploaderToggle *boton() const { return m_boton; }
    // 0 spinner, 1 image, 2 placeholder.
    int areaIndex() const;

private:
    void sync();

    EmpresaComprobantePdfState &m_state;
    QStackedWidget *m_area;
    QWidget *m_imagen;
    EmpresaUploaderToggle *m_boton;
    QByteArray m_shownBytes;
};

// One switch row per active account, or the line saying there are none.
class EmpresaComprobantePdfCuentasEditor : public QWidget
{
    Q_OBJECT
public:
    explicit EmpresaComprobantePdfCuentasEditor(EmpresaComprobantePdfState &state, QWidget *parent = nullptr);
    QList<QCheckBox *> switches() const;
    QLabel *vacio() const { return m_vacio; }

private:
    void rebuild();
    void construirFilas(const QList<CuentaBancaria> &activas, const QString &builtFor);

    EmpresaComprobantePdfState &m_state;
    QVBoxLayout *m_rows;
    QWidget *m_rowsBox;
    QLabel *m_vacio;
    QString m_builtFor;
};

// One switch row per available wallet, or the line saying there are none.
class EmpresaComprobantePdfBilleterasEditor : public QWidget
{
    Q_OBJECT
public:
    explicit EmpresaComprobantePdfBilleterasEditor(EmpresaComprobantePdfState &state, QWidget *parent = nullptr);
    QList<QCheckBox *> switches() const;
    QLabel *vacio() const { return m_vacio; }

private:
    void rebuild();
    void construirFilas(const QList<ComprobantePdfBilleteraItem> &items, const QString &builtFor);

    EmpresaComprobantePdfState &m_state;
    QVBoxLayout *m_rows;
    QWidget *m_rowsBox;
    QLabel *m_vacio;
    QString m_builtFor;
};

// The editor of one section, for the editor area of the group.
QWidget *buildComprobantePdfSectionBody(ComprobantePdfSection section, EmpresaComprobantePdfState &state,
                                        std::function<void()> subirLogo, QWidget *parent = nullptr);
