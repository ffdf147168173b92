#pragma once

#include "features/lookups/ubigeo_pick.h"
#include "features/lookups/ubigeo_resolver.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CircularProgressIndicator;
class FacturacionFold;
class GuiaPostFrameQueue;
class KorvanLabeledField;
class QComboBox;
class QLabel;
class QLineEdit;
class RegisterUbigeoFields;
class UbigeosApi;

inline constexpr int kGuiaRutaPuntoExpandMs = 220;

struct GuiaRutaPuntoFieldOptions
{
    // The point's name: the title, the compact header's label.
    QString title;
    // The caller's place text input, kept equal to the field's place text both ways.
    QLineEdit *placeController = nullptr;
    // A resolved place: its six-digit code and the pick. Called after the
    // event that chose it, never for a value the owner set.
    std::function<void(const QString &codigoUbigeo, const UbigeoPick &pick)> onChanged;
    // Every report, after the frame: the resolved pair, or nones when the
    // point became incomplete or could not be resolved.
    std::function<void(const std::optional<UbigeoPick> &pick, const std::optional<QString> &codigoUbigeo)>
        onUbigeoChanged;
    std::optional<UbigeoPick> value;
    bool enabled = true;
    // A one-line header with the place that unfolds to the lists and the place field.
    bool compact = false;
    QString placeLabel = QStringLiteral("Dirección");
    int expandMs = kGuiaRutaPuntoExpandMs;
    std::chrono::milliseconds resolveTimeout{60000};

    // The establishment of the point: on when both inputs are given (full mode only).
    QLineEdit *rucController = nullptr;
    QLineEdit *codLocalController = nullptr;
    QString rucLabel = QStringLiteral("RUC local");
    QString codLocalLabel = QStringLiteral("Cód. local");
    // Shown read-only in place of the RUC input.
    std::optional<QString> rucFijo;
    std::optional<QString> razonSocial;
    // Codes offered in a drop-down; without any the code is typed.
    std::optional<QStringList> codLocalOpciones;
    // A code picked from the drop-down, two rounds after it was written.
    std::function<void(const QString &codigo)> onCodLocalChanged;
};

// A route point of the guide sheets: department, province and district over
// the ubigeo catalogue (the register sheets' lists and their cascade), the
// place text and, on request, the point's establishment.
class GuiaRutaPuntoField : public QWidget
{
    Q_OBJECT
public:
    GuiaRutaPuntoField(UbigeosApi &api, GuiaRutaPuntoFieldOptions options, QWidget *parent = nullptr);
    ~GuiaRutaPuntoField() override;

    // The owner's value, shown without a report. A value equal by id and
    // names to the one held changes nothing (its place text may differ).
    void setValue(const std::optional<UbigeoPick> &value);
    const std::optional<UbigeoPick> &value() const { return m_value; }
    void setFieldEnabled(bool enabled);
    // The establishment's texts from the owner.
    void setRazonSocial(const std::optional<QString> &razonSocial);
    void setCodLocalOpciones(const std::optional<QStringList> &opciones);

    // The compact header's one line.
    QString summaryText() const;
    bool expanded() const;
    void setExpanded(bool expanded);
    const std::optional<QString> &error() const { return m_error; }
    bool resolviendo() const { return m_resolviendo; }
    bool establecimiento() const { return m_options.rucController && m_options.codLocalController; }

    RegisterUbigeoFields *lists() const { return m_lists; }
    QLineEdit *placeField() const { return m_place; }
    QWidget *header() const { return m_header; }
    QLabel *errorLabel() const { return m_errorLabel; }
    // Establishment mode: the RUC input (none when fixed) and the code's drop-down or input.
    QLineEdit *rucField() const { return m_ruc; }
    QComboBox *codLocalBox() const { return m_codBox; }
    QLineEdit *codLocalField() const { return m_codField; }

    // Loads the department list (the field does so when it is made).
    QCoro::Task<bool> loadDepartamentos();
    // Answers from now on change nothing.
    void stop();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildEstablecimiento(QWidget *block, QLayout *column);
    QCoro::Task<void> cargarDepartamentos();
    QCoro::Task<void> bootstrapCascade();
    void onChosen(int level);
    QCoro::Task<void> commitUbigeo(int generation, QString departamento, QString provincia, QString distrito);
    void notifyUbigeoChanged(const std::optional<QString> &codigo, const std::optional<UbigeoPick> &pick);
    void syncFromPick(const std::optional<UbigeoPick> &pick);
    void onCascadeChanged();
    void setError(const std::optional<QString> &error);
    void syncCodLocal();
    void refreshHeader();
    bool inputsEnabled() const { return m_options.enabled && !m_resolviendo; }
    void applyEnabled();

    GuiaRutaPuntoFieldOptions m_options;
    UbigeoResolver m_resolver;
    std::optional<UbigeoPick> m_value;
    std::optional<QString> m_error;
    bool m_resolviendo = false;
    int m_generation = 0;
    bool m_stopped = false;
    bool m_syncingPlace = false;
    bool m_failed[3] = {false, false, false};
    QPointer<QLineEdit> m_placeController;
    QWidget *m_header = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_headerIcon = nullptr;
    QLabel *m_headerLabel = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_arrow = nullptr;
    CircularProgressIndicator *m_headerSpinner = nullptr;
    QWidget *m_block;
    RegisterUbigeoFields *m_lists;
    QLineEdit *m_place;
    KorvanLabeledField *m_placeWrap = nullptr;
    QLineEdit *m_ruc = nullptr;
    QLineEdit *m_rucFijo = nullptr;
    QComboBox *m_codBox = nullptr;
    QLineEdit *m_codField = nullptr;
    KorvanLabeledField *m_codBoxWrap = nullptr;
    KorvanLabeledField *m_codFieldWrap = nullptr;
    QLineEdit *m_razon = nullptr;
    KorvanLabeledField *m_razonWrap = nullptr;
    QLabel *m_errorLabel = nullptr;
    FacturacionFold *m_fold = nullptr;
    std::unique_ptr<GuiaPostFrameQueue> m_frames;
};
