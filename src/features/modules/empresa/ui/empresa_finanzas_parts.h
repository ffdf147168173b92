#pragma once

#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QPair>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <utility>

struct CuentaBancaria;
class KorvanLabeledField;
class QLabel;
class QVBoxLayout;

// The views the Finanzas sections of the company screen share.
namespace empresa_finanzas_ui {

// A section: its header and a glass panel around `content`.
QWidget *panelSeccion(const QString &icon, const QString &title, QWidget *content, const QString &objectName);
QLabel *textoMuted(const QString &text, QWidget *parent = nullptr);
QLabel *textoError(QWidget *parent = nullptr);
// The full-width add button of a section.
QPushButton *botonAgregar(const QString &text, QWidget *parent = nullptr);
// A trailing icon action of a row.
QToolButton *accionIcono(const QString &icon, const QString &tooltip, bool error, QWidget *parent = nullptr);
// One row card: a 40 × 40 icon box, the title, muted lines, an optional
// block under them and an optional trailing view.
QWidget *filaTarjeta(const QString &icon, const QString &title, const QStringList &lines, QWidget *below,
                     QWidget *trailing, QWidget *parent);

// A one-line field with the master-sheet look.
struct CampoTexto
{
    KorvanLabeledField *field = nullptr;
    QLineEdit *edit = nullptr;
};
CampoTexto campoTexto(const QString &label, const QString &icon, const QString &hint, QWidget *parent);
// A drop-down with the master-sheet look; each option is (label, value).
struct CampoLista
{
    KorvanLabeledField *field = nullptr;
    QComboBox *box = nullptr;
};
CampoLista campoLista(const QString &label, const QString &icon, QWidget *parent);
// Writes `text` unless the field already shows it (the caret stays).
void sincronizar(QLineEdit *edit, const QString &text);
// Offers the banks under the field: those that hold the typed text, any case.
void sugerirBancos(QLineEdit *edit);
// The active accounts as destination options: "banco · moneda", by id.
QList<QPair<QString, QVariant>> opcionesCuentaDestino(const QList<CuentaBancaria> &cuentas);

// Two or more fields side by side, one under the other when the row is too
// narrow for them (so a phone-width window never cuts the form).
class FilaAdaptable : public QWidget
{
    Q_OBJECT
public:
    explicit FilaAdaptable(QWidget *parent = nullptr);
    void add(QWidget *widget, int stretch);
    bool apilada() const { return m_apilada; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int anchoEnFila() const;
    QBoxLayout *m_layout;
    QList<QPair<QWidget *, int>> m_items;
    bool m_apilada = false;
};

// "Guardar…" and "Cancelar" side by side.
struct BotonesForm
{
    QWidget *row = nullptr;
    QPushButton *guardar = nullptr;
    QPushButton *cancelar = nullptr;
};
BotonesForm botonesForm(const QString &guardarText, QWidget *parent);
void guardando(const BotonesForm &botones, bool busy, const QString &guardarText);

// Deletes every widget of the layout.
void vaciar(QVBoxLayout *layout);
// The widgets the layout holds, in order.
QList<QWidget *> widgetsDe(const QVBoxLayout *layout);

// A parentless widget with a margin-free column, 10 px between items.
struct Columna
{
    QWidget *widget = nullptr;
    QVBoxLayout *layout = nullptr;
};
Columna columna();
// The box a section's rows go in, added to `column`, and the layout of
// those rows (8 px between them).
std::pair<QWidget *, QVBoxLayout *> cajaFilas(QWidget *content, QVBoxLayout *column);

} // namespace empresa_finanzas_ui
