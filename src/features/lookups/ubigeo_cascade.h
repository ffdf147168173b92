#pragma once

#include <QObject>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

struct UbigeoCascadeOptions
{
    // What happens to a chosen name that a freshly loaded list does not hold.
    enum class Unlisted {
        clear, // it is cleared, and so is what lies below it
        keep,  // it stays chosen; the drop-down shows no value
    };

    std::chrono::milliseconds deadline{60000};
    Unlisted unlisted = Unlisted::clear;
};

// The department → province → district choice of a form, over the ubigeo
// catalogue: the three option lists with their loading and failure marks and
// the three chosen names. Choosing a level clears what lies below it and
// loads the next list. Every list load has a deadline; an answer to a load
// that a newer one replaced (another department or province chosen
// meanwhile), or that arrives after stop(), changes nothing.
class UbigeoCascade : public QObject
{
    Q_OBJECT
public:
    enum class Level { departamento = 0, provincia = 1, distrito = 2 };

    // How the lists are fetched (the catalogue client's three list calls).
    struct Catalogue
    {
        std::function<QCoro::Task<QStringList>()> departamentos;
        std::function<QCoro::Task<QStringList>(QString departamento)> provincias;
        std::function<QCoro::Task<QStringList>(QString departamento, QString provincia)> distritos;
    };

    using Options = UbigeoCascadeOptions;
    using Unlisted = UbigeoCascadeOptions::Unlisted;

    explicit UbigeoCascade(Catalogue catalogue, Options options = {}, QObject *parent = nullptr);

    const QStringList &names(Level level) const { return at(level).names; }
    bool loading(Level level) const { return at(level).loading; }
    // The last load of that list failed (refused, broken or past its deadline).
    bool failed(Level level) const { return at(level).failed; }
    const std::optional<QString> &chosen(Level level) const { return at(level).chosen; }
    // Counts the loads of a list started so far.
    int generation(Level level) const { return at(level).generation; }
    // How many of the three are chosen with a non-blank name.
    int chosenCount() const;

    // Choices known beforehand (a stored place), set without loading anything.
    void setChosen(std::optional<QString> departamento, std::optional<QString> provincia,
                   std::optional<QString> distrito);
    // A department list obtained elsewhere.
    void setDepartamentos(const QStringList &names);
    // Each resolves true when its list arrived and was taken.
    QCoro::Task<bool> loadDepartamentos();
    // The provinces of the chosen department; without keeping choices the
    // province and district are cleared first.
    QCoro::Task<bool> loadProvincias(bool keepChoices);
    QCoro::Task<bool> loadDistritos(bool keepChoices);

    // The user's choices: set, clear what lies below, load the next list.
    void chooseDepartamento(const QString &name);
    void chooseProvincia(const QString &name);
    void chooseDistrito(const QString &name);
    // Chooses all three (a known place) and loads the provinces, then the districts.
    QCoro::Task<void> chooseAll(QString departamento, QString provincia, QString distrito);

    // Answers from now on change nothing (the form closed).
    void stop() { m_stopped = true; }

signals:
    void changed();

private:
    struct List
    {
        QStringList names;
        bool loading = false;
        bool failed = false;
        std::optional<QString> chosen;
        int generation = 0;
    };

    List &at(Level level) { return m_lists[size_t(level)]; }
    const List &at(Level level) const { return m_lists[size_t(level)]; }
    QCoro::Task<bool> load(Level level, QString departamento, QString provincia);
    void clearFrom(Level level);

    Catalogue m_catalogue;
    Options m_options;
    std::array<List, 3> m_lists;
    bool m_stopped = false;
};
