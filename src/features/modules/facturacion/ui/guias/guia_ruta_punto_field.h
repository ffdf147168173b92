#pragma once

#include "features/lookups/ubigeo_pick.h"
#include "features/lookups/ubigeo_resolver.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class FacturacionFold;
class OneShotTimer;
class QLabel;
class QLineEdit;
class RegisterUbigeoFields;
class UbigeosApi;

inline constexpr int kGuiaRutaPuntoExpandMs = 220;

struct GuiaRutaPuntoFieldOptions
{
    QString title;
    // The caller's place text input, kept equal to the field's place text both ways.
    QLineEdit *placeController = nullptr;
    // A chosen place: its six-digit code and the pick. Called after the event
    // that chose it, never for a value the owner set.
    std::function<void(const QString &codigoUbigeo, const UbigeoPick &pick)> onChanged;
    std::optional<UbigeoPick> value;
    bool enabled = true;
    // A one-line header with the place that unfolds to the lists and the place field.
    bool compact = false;
    QString placeLabel = QStringLiteral("Dirección");
    int expandMs = kGuiaRutaPuntoExpandMs;
    std::chrono::milliseconds resolveTimeout{60000};
};

// A route point of the guide sheets: department, province and district over
// the ubigeo catalogue (the register sheets' lists and their cascade), and
// the place text.
class GuiaRutaPuntoField : public QWidget
{
    Q_OBJECT
public:
    GuiaRutaPuntoField(UbigeosApi &api, GuiaRutaPuntoFieldOptions options, QWidget *parent = nullptr);
    ~GuiaRutaPuntoField() override;

    // The owner's value, shown without a report.
    void setValue(const std::optional<UbigeoPick> &value);
    const std::optional<UbigeoPick> &value() const { return m_value; }
    void setFieldEnabled(bool enabled);

    // The compact header's one line.
    QString summaryText() const;
    bool expanded() const;
    void setExpanded(bool expanded);

    RegisterUbigeoFields *lists() const { return m_lists; }
    QLineEdit *placeField() const { return m_place; }
    QWidget *header() const { return m_header; }

    // Loads the department list (the field does so when it is made).
    QCoro::Task<bool> loadDepartamentos();
    // Answers from now on change nothing.
    void stop();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onChosen();
    QCoro::Task<void> resolveChosen(int generation, QString departamento, QString provincia, QString distrito);
    void refreshHeader();

    GuiaRutaPuntoFieldOptions m_options;
    UbigeoResolver m_resolver;
    std::optional<UbigeoPick> m_value;
    int m_generation = 0;
    bool m_stopped = false;
    bool m_syncingPlace = false;
    QPointer<QLineEdit> m_placeController;
    QWidget *m_header = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_arrow = nullptr;
    QWidget *m_block;
    RegisterUbigeoFields *m_lists;
    QLineEdit *m_place;
    FacturacionFold *m_fold = nullptr;
    std::unique_ptr<OneShotTimer> m_report;
};
