#pragma once

#include "features/modules/clientes/models/cliente.h"
#include "features/modules/conductores/models/conductor.h"
#include "features/modules/fletes/models/flete.h"
#include "features/modules/servicios/models/guia_extracted.h"
#include "features/modules/servicios/models/servicio.h"
#include "features/modules/vehiculos/models/vehiculo.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QJsonObject>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

class QWidget;

// One button of a sheet dialog; a filled one is the dialog's main answer.
struct ServicioSheetDialogButton
{
    QString label;
    QString objectName;
    bool filled = false;
};

// A dialog of the service sheet on a glass panel over the window: a title,
// the body (taken over) and the buttons at the end. Completes with the index
// of the pressed button, or -1 when dismissed (Escape, a tap outside, the
// window going). Awaited, never exec()ed.
QCoro::Task<int> servicioSheetDialog(QWidget *context, QString objectName, QString title, QWidget *body,
                                     QList<ServicioSheetDialogButton> buttons);

// A yes-or-no question of the sheet: an icon, a centred title and text, and
// "Cancelar" beside the confirm button (in the error colour when `tintError`).
struct ServicioSheetPregunta
{
    QString objectName;
    QString icon;
    QColor iconColor; // invalid: the error colour
    bool tintError = false;
    QString title;
    QString text;
    QString confirmLabel;
    int maxWidth = 400;
    int maxTextLines = 0; // 0: as many as the text needs
};
// True only from the confirm button; Escape, a tap outside or the window going is no.
QCoro::Task<bool> servicioSheetPreguntar(QWidget *context, ServicioSheetPregunta pregunta);

class CircularProgressIndicator;
class QVBoxLayout;

// One row of a stage's summary card. A place has a muted second line.
struct ServicioResumenFila
{
    QString label;
    QString value;
    std::optional<QString> second;
    bool location = false;
    bool operator==(const ServicioResumenFila &) const = default;
};

namespace servicio_resumen {

// The trimmed text, or none when blank.
std::optional<QString> nonEmpty(const std::optional<QString> &text);
// The three texts trimmed, blanks dropped, joined by " · "; none when nothing is left.
std::optional<QString> join3(const std::optional<QString> &a, const std::optional<QString> &b,
                             const std::optional<QString> &c);
// A place and its detail: one of them when the other is blank, the place once
// when both are equal ignoring case, else "place · detail".
QString lugarCompleto(const std::optional<QString> &lugar, const std::optional<QString> &detalle);
// "document - name" as stored on a service: (document, name). Without " - "
// the whole text is the name.
std::pair<std::optional<QString>, std::optional<QString>> documentoYNombre(const std::optional<QString> &text);
// A route text "department - province - district" as (main line, rest).
std::pair<QString, std::optional<QString>> splitUbigeoPretty(const QString &text);
// The "RUC"/"Cliente", "DNI"/"Conductor", "Placa"/"Vehículo" and
// "Placa Sec."/"Vehículo Sec." rows of a snapshot, each only when not blank;
// the records are the registers' active lists.
QList<ServicioResumenFila> filasPartesYFlota(const Servicio &s, const QList<Cliente> &clientes,
                                             const QList<Conductor> &conductores, const QList<Vehiculo> &vehiculos);
// "Origen" or "Destino" from a freight rate's places; none when the rate gives
// nothing, so the caller falls back to the service's own text.
std::optional<ServicioResumenFila> filaLugarDeFlete(const QString &label, const Flete &flete, bool origen);
// Four-digit year, two-digit month and day joined by "-".
QString fecha(const QDate &date);

// The RUCs read on an extracted shipper's guide, as digits of 8 or more, each once, in order.
QStringList rucsExtraidosGuiaRemitente(const QJsonObject &raw, const GuiaExtracted &guia);
// Why an extracted guide cannot be used for the service's client (none: it can).
// `rucRegistrado` is the client's document as digits.
std::optional<QString> errorGuiaRemitenteCliente(const std::optional<QString> &rucRegistrado, const QJsonObject &raw,
                                                 const GuiaExtracted &guia);

} // namespace servicio_resumen

// A value that keeps to a number of lines (0: any), cut with an ellipsis, at any width.
class ServicioClampedLabel : public QLabel
{
public:
    ServicioClampedLabel(const QString &text, int maxLines, QWidget *parent);
    const QString &fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void place();
    QString m_full;
    int m_maxLines;
};

// The read-only summary card of a stage: a title and label/value rows, the
// label two fifths and the value three fifths of the width.
class ServicioResumenCard : public QFrame
{
    Q_OBJECT
public:
    explicit ServicioResumenCard(QWidget *parent = nullptr);

    // Rows are laid out again only when they changed.
    void setContent(const QString &title, const QList<ServicioResumenFila> &rows);
    const QList<ServicioResumenFila> &rows() const { return m_rows; }
    QString title() const;
    // "Ver detalle de la observación", shown by the card's owner.
    QPushButton *observacionButton() const { return m_observacion; }

private:
    QLabel *m_title;
    QWidget *m_rowsHost;
    QVBoxLayout *m_rowsLayout;
    QPushButton *m_observacion;
    QList<ServicioResumenFila> m_rows;
};

// A full-width button whose icon gives way to a 20 px progress ring while busy.
class ServicioBusyIconButton : public QPushButton
{
    Q_OBJECT
public:
    ServicioBusyIconButton(const QString &iconName, const QString &text, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setIconName(const QString &iconName);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QString m_iconName;
    bool m_busy = false;
    CircularProgressIndicator *m_spinner;
};

// Keeps a push button's label on one line, cut with an ellipsis when the
// button is narrower than it; the whole label stays its accessible name.
// `padding` is the room the style keeps around the icon and the text.
class ButtonLabelElider : public QObject
{
public:
    ButtonLabelElider(QPushButton *button, QString label, int padding = 56);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPushButton *m_button;
    QString m_label;
    int m_padding;
};

class ModulesProviders;
class QCheckBox;
class QComboBox;
class QValidator;

// Pieces the stage tabs share.
namespace servicio_tab {

inline constexpr int kOcrTrailWidth = 96;

// A vertically scrolling column filling `tab`; the tab's views go into the returned layout.
QVBoxLayout *scrollingColumn(QWidget *tab);
// A fixed vertical gap.
QWidget *gap(int height, QWidget *parent);
// A one-pixel rule between rows, in the theme's outline colour.
QFrame *divider(QWidget *parent);
// An empty container where another flow puts its views.
QWidget *host(const QString &objectName, QWidget *parent);
// An informational notice: the icon beside the text on a tinted card.
QWidget *notice(const QString &icon, const QString &text, QWidget *parent);
// The 96-wide "OCR" label and switch at the end of an upload row; the switch goes to `ocr`.
QWidget *ocrTrail(QCheckBox **ocr, QWidget *parent);
// "Usar datos del PDF cargado": full width, outlined, at least 50 high, radius 14.
QPushButton *usarDatosCargadosButton(QWidget *parent);
// The parties and fleet rows of a snapshot over the registers' whole active
// lists (never a register screen's search).
QList<ServicioResumenFila> filasPartesYFlota(ModulesProviders &providers, const Servicio &s);
// The active freight rate with that id, whatever a register screen's search narrows.
std::optional<Flete> fleteActivo(ModulesProviders &providers, std::optional<qint64> id);
// Puts (text, id) items in a combo and selects `selected` (none: no row), signals quiet.
void fillCombo(QComboBox *box, const QList<std::pair<QString, qint64>> &items, std::optional<qint64> selected);
// The id of the combo's current row, none without one.
std::optional<qint64> comboId(const QComboBox *box);
// Guide and ticket numbers are typed in capitals.
QValidator *mayusculasValidator(QObject *parent);

} // namespace servicio_tab
