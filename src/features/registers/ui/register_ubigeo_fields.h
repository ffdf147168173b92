#pragma once

#include "features/lookups/ubigeo_cascade.h"
#include "features/lookups/ubigeo_resolver.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class CircularProgressIndicator;
class QComboBox;
class UbigeosApi;

// How a form lays the three lists out and treats them.
struct RegisterUbigeoFieldsOptions
{
    // One under the other, full width (the guide sheets), instead of side by side.
    bool stacked = false;
    QString labels[3] = {QStringLiteral("Dpto."), QStringLiteral("Prov."), QStringLiteral("Dist.")};
    UbigeoCascade::Unlisted unlisted = UbigeoCascade::Unlisted::keep;
    // A list takes no choice while it (or one above it) loads, nor when it is empty.
    bool lockWhileLoading = false;
};

// The location fields of a register sheet: department, province and district
// side by side in equal shares, each with a small spinner while its list
// loads, over the ubigeo catalogue. A chosen name that a fresh list does not
// hold stays chosen (its drop-down shows no value). It shows a stored place,
// takes a lookup's place and resolves the choice for the save; after stop()
// answers change nothing.
class RegisterUbigeoFields : public QWidget
{
    Q_OBJECT
public:
    using Level = UbigeoCascade::Level;

    explicit RegisterUbigeoFields(UbigeosApi &api, QWidget *parent = nullptr);
    RegisterUbigeoFields(UbigeosApi &api, RegisterUbigeoFieldsOptions options, QWidget *parent = nullptr);

    QComboBox *departamentoBox() const { return m_boxes[0]; }
    QComboBox *provinciaBox() const { return m_boxes[1]; }
    QComboBox *distritoBox() const { return m_boxes[2]; }
    const std::optional<QString> &chosen(Level level) const { return m_cascade->chosen(level); }

    // True when the list arrived.
    QCoro::Task<bool> loadDepartamentos();
    // A stored place: its code's place, else its names when all three are there.
    QCoro::Task<void> showStored(QString codigo, QString departamento, QString provincia, QString distrito);
    // A lookup's place: its code's place, else its names as the catalogue
    // resolves them; nothing changes when neither gives one.
    QCoro::Task<void> applyFound(QString codigo, QString departamento, QString provincia, QString distrito);

    // The save's check: one or two levels chosen out of three.
    std::optional<QString> incompleteMessage() const;
    // The chosen place as the catalogue resolves it, trimmed; none when
    // nothing is chosen. A place it cannot resolve fails with
    // RegisterSaveRefused and the reason.
    QCoro::Task<std::optional<UbigeoRecord>> resolveChosen();

    UbigeoCascade *cascade() const { return m_cascade; }

    // The lower levels take no choice while the form saves.
    void setSaving(bool saving);
    // No list takes a choice; each still shows its value.
    void setLocked(bool locked);
    // The district's spinner also turns while its choice is being resolved.
    void setDistritoBusy(bool busy);
    void stop();

signals:
    // The user chose a name in one of the drop-downs (never a place set by code).
    void chosenByUser(UbigeoCascade::Level level);

private:
    // Chooses the place of a six-digit code; false when the code or its lookup gives none.
    QCoro::Task<bool> chooseFromCode(QString codigo);
    QCoro::Task<UbigeoRecord> resolveForSave(QString departamento, QString provincia, QString distrito);
    bool stopped() const { return m_stopped; }
    void sync();

    UbigeoResolver m_resolver;
    UbigeoCascade *m_cascade;
    QComboBox *m_boxes[3];
    CircularProgressIndicator *m_spinners[3];
    RegisterUbigeoFieldsOptions m_options;
    bool m_saving = false;
    bool m_locked = false;
    bool m_distritoBusy = false;
    bool m_stopped = false;
};
