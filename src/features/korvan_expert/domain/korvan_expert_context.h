#pragma once

#include "core/api/ordered_json.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// Where the user is (module, its domain and the sub-screen in view), sent with
// every help-assistant question. One record for the whole run: the shells set
// the module part, module screens the sub-screen part. It only describes;
// nothing listens to it and nothing of it is stored. GUI thread only.
class KorvanExpertContext
{
public:
    // Names one sub-screen setting, so a screen clears only what it set itself.
    using Registration = quint64;

    // The one record; created on first use on "inicio".
    static KorvanExpertContext &instance();

    const QString &moduloId() const { return m_moduloId; }
    const QString &moduloLabel() const { return m_moduloLabel; }
    const std::optional<QString> &dominio() const { return m_dominio; }
    // Never empty when set.
    const std::optional<QString> &subpantalla() const { return m_subpantalla; }

    // Sets the module part and clears the sub-screen.
    void updateModule(const std::optional<QString> &dominio, const QString &moduloId, const QString &moduloLabel);
    // Trimmed; blank or none clears it. The module part stays.
    Registration updateSubpantalla(const std::optional<QString> &name);
    // Clears the sub-screen only while it still holds that registration (no
    // later sub-screen or module change replaced it).
    void clearSubpantalla(Registration registration);

    // modulo_id, modulo, modulo_label, [dominio], [subpantalla], pantalla.
    OrderedJsonObject toJson() const;

    // Back to the state of a fresh start.
    static void resetForTests();

private:
    KorvanExpertContext() = default;

    QString m_moduloId = QStringLiteral("inicio");
    QString m_moduloLabel = QStringLiteral("Inicio");
    std::optional<QString> m_dominio;
    std::optional<QString> m_subpantalla;
    Registration m_subpantallaRegistration = 0;
    Registration m_lastRegistration = 0;
};

// The functional domain of a module id ("Datos", "Facturación", …); none for ids outside the table.
std::optional<QString> korvanExpertDomainLabel(const QString &moduleId);

// The shells' entry point: normalises the id, takes the catalogue title (the
// "inicio" entry's when the catalogue lacks the id) and updates the record.
void syncKorvanExpertFromModuleId(const QString &moduleId);

// The sub-screen name a tabbed module screen reports for its tab; none for a
// module without tab names or an index outside its list. The service sheet
// passes its index already limited to its own last tab.
std::optional<QString> korvanExpertTabSubpantalla(const QString &moduleId, int tabIndex);
