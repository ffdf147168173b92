#pragma once

#include <QList>
#include <QString>

#include <algorithm>
#include <optional>
#include <utility>

// The bases of a form's state (the data half of a sheet, in a module's
// forms/): one busy mark and one validation result per field. A form keeps
// its typed inputs as typed members and hands its client typed values; the
// client writes the request body from them.

// What a form is doing.
enum class FormStage {
    idle,    // nothing under way
    loading, // its data are being read
    saving,  // its data are being written (save, issue, link…)
    working, // another write of the form (confirm, send, approve…)
};

// A form's one busy mark. A stage is entered only from idle and left only to
// idle, so a sheet's saving signal goes true once and false once per write,
// and a second write (or a load) never starts over a running one.
class FormBusy
{
public:
    FormBusy() = default;
    // A form that opens reading its data starts loading.
    explicit FormBusy(FormStage start) : m_stage(start) {}

    FormStage stage() const { return m_stage; }
    bool busy() const { return m_stage != FormStage::idle; }
    bool loading() const { return m_stage == FormStage::loading; }
    bool saving() const { return m_stage == FormStage::saving; }
    bool working() const { return m_stage == FormStage::working; }
    // A write of either kind: what a sheet's saving signal carries (not dismissible).
    bool writing() const { return saving() || working(); }

    static constexpr bool allowed(FormStage from, FormStage to)
    {
        return from != to && (from == FormStage::idle || to == FormStage::idle);
    }
    // Moves to `to` when allowed; whether the stage changed.
    bool moveTo(FormStage to)
    {
        if (!allowed(m_stage, to))
            return false;
        m_stage = to;
        return true;
    }
    // The on/off form: on enters `stage`, off leaves it (nothing when the mark
    // is in another stage). Whether the stage changed.
    bool set(FormStage stage, bool on)
    {
        if (on)
            return moveTo(stage);
        return m_stage == stage && moveTo(FormStage::idle);
    }
    bool setSaving(bool on) { return set(FormStage::saving, on); }
    bool setLoading(bool on) { return set(FormStage::loading, on); }
    bool setWorking(bool on) { return set(FormStage::working, on); }

private:
    FormStage m_stage = FormStage::idle;
};

// The validation result of each field of a form (`Field`, usually the form's
// own enum): none where the field is right. The first problem is the first
// field in the order they were checked.
template <typename Field>
class FieldChecks
{
public:
    // `problem` none clears the field.
    void set(Field field, std::optional<QString> problem)
    {
        const auto at = find(field);
        if (!problem) {
            if (at != m_problems.end())
                m_problems.erase(at);
        } else if (at != m_problems.end()) {
            at->second = std::move(*problem);
        } else {
            m_problems.append({field, std::move(*problem)});
        }
    }
    void clear(Field field) { set(field, std::nullopt); }
    void clear() { m_problems.clear(); }

    std::optional<QString> problem(Field field) const
    {
        const auto at = std::find_if(m_problems.cbegin(), m_problems.cend(),
                                     [&](const std::pair<Field, QString> &p) { return p.first == field; });
        return at == m_problems.cend() ? std::nullopt : std::optional<QString>(at->second);
    }
    bool ok(Field field) const { return !problem(field); }
    bool ok() const { return m_problems.isEmpty(); }
    std::optional<QString> first() const
    {
        return m_problems.isEmpty() ? std::nullopt : std::optional<QString>(m_problems.first().second);
    }

private:
    auto find(Field field)
    {
        return std::find_if(m_problems.begin(), m_problems.end(),
                            [&](const std::pair<Field, QString> &p) { return p.first == field; });
    }

    QList<std::pair<Field, QString>> m_problems;
};
