#pragma once

#include "features/modules/economicos/models/economico_item.h"

#include <QList>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CircularProgressIndicator;
class EconomicosRepository;
class KorvanLabeledField;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the host form gives the field; a new set through setInputs().
struct SelectorEconomicoInputs
{
    QString origen;
    std::optional<QString> subtipo;
    // The resolved concept, or none while the choice is incomplete. Repeats happen.
    std::function<void(const std::optional<EconomicoItem> &)> onChanged;
    std::optional<EconomicoItem> initialValue;
    bool readOnly = false;
    std::optional<EconomicoItem> readOnlyValue;
    bool required = false;
    // Title of the read-only box when there is no concept to show.
    QString label;
};

// The field with which a treasury form classifies what it records: the
// concepts allowed for a context, chosen generic → specific → group in
// cascading drop-downs, whatever is unambiguous chosen by itself. A
// read-only field shows the concept and loads nothing.
class SelectorEconomicoWidget : public QWidget
{
    Q_OBJECT
public:
    // What the field shows.
    enum class View { readOnly, loading, error, empty, choice };

    // Placeholder that older forms stored in place of a generic or specific.
    static inline const QString crearNuevo = QStringLiteral("__crear_nuevo__");

    SelectorEconomicoWidget(EconomicosRepository &repository, SelectorEconomicoInputs inputs,
                            QWidget *parent = nullptr);

    // New inputs from the host: a new context clears the choice, tells the
    // host nothing is chosen and loads again after the next frame.
    void setInputs(SelectorEconomicoInputs inputs);
    // Hosts call it before saving and stop on false.
    bool validateForSubmit();

    View view() const;
    const QList<EconomicoItem> &items() const { return m_items; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &genericaSel() const { return m_genericaSel; }
    const std::optional<QString> &especificaSel() const { return m_especificaSel; }
    const std::optional<QString> &grupoSel() const { return m_grupoSel; }
    const std::optional<QString> &validationText() const { return m_validationText; }

    QComboBox *genericaBox() const { return m_genericaBox; }
    QComboBox *especificaBox() const { return m_especificaBox; }
    QComboBox *grupoBox() const { return m_grupoBox; }
    // Shown only while the chosen specific has two or more groups.
    bool grupoShown() const;
    QPushButton *crearButton() const { return m_crear; }
    QLabel *messageLabel() const { return m_message; }
    QLabel *validationLabel() const { return m_validation; }
    // The read-only boxes shown, as "title: text".
    QStringList readOnlyTexts() const;

    // Distinct non-blank trimmed generics, in code-unit order.
    static QStringList genericasUnicas(const QList<EconomicoItem> &items);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> load();
    void startLoad();
    void primeFromInitial();
    void purgeLegacyCrearNuevoSelections();
    void syncSelectionFromInitialValueId();
    // False when the host's callback took the field away.
    bool applyAutoSelectAfterLoad();
    void coerceSelectionsAgainstItems();
    std::optional<QString> resolvedGenericaEff(const QStringList &genericas) const;
    std::optional<EconomicoItem> matchSeleccion() const;
    QStringList especificaStringsPara(const QString &generica) const;
    QList<EconomicoItem> candidatos(const QString &generica, const QString &especifica) const;
    // False when the host's callback took the field away.
    bool report(const std::optional<EconomicoItem> &item);

    void chooseGenerica(int index);
    void chooseEspecifica(int index);
    void chooseGrupo(int index);

    void build();
    void refreshView();
    void refreshChoice();
    void refreshReadOnly();

    EconomicosRepository *m_repository;
    SelectorEconomicoInputs m_in;

    QList<EconomicoItem> m_items;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<QString> m_genericaSel;
    std::optional<QString> m_especificaSel;
    std::optional<QString> m_grupoSel;
    std::optional<QString> m_validationText;
    bool m_showValidation = false;

    bool m_shownOnce = false;
    // Each load's number: an answer for an older context changes nothing.
    quint64 m_loadGeneration = 0;

    // The lists the drop-downs show, in their order.
    QStringList m_genericaOptions;
    QStringList m_especificaOptions;
    QStringList m_grupoOptions;

    QWidget *m_readOnlyBox = nullptr;
    QList<QPair<KorvanLabeledField *, QLineEdit *>> m_readOnlyFields;
    CircularProgressIndicator *m_spinner = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_emptyBox = nullptr;
    QPushButton *m_crear = nullptr;
    QWidget *m_choiceBox = nullptr;
    QComboBox *m_genericaBox = nullptr;
    QComboBox *m_especificaBox = nullptr;
    QComboBox *m_grupoBox = nullptr;
    KorvanLabeledField *m_grupoField = nullptr;
    QLabel *m_validation = nullptr;
};
