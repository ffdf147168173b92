/*
 * Tests the state behind a form: FormBusy, which tracks the one operation in progress, and
 * FieldChecks, which keeps a problem text per field. The stage tests try moves between idle and
 * the busy stages, then the on/off setters that must leave another operation's stage alone. The
 * field test runs one checker through setting, replacing and clearing problems, so its steps
 * depend on their order.
 */
#include "features/general/form_state.h"

#include <QTest>
#include "test_main.h"

namespace tst_form_state {

namespace {

// serie is declared before numero, while fieldChecks() sets numero first. That difference lets the
// test tell the order of checking from the order of declaration.
enum class Campo { serie, numero, periodo };

} // namespace

} // namespace tst_form_state

// The macro has to stand at global scope and before FormStage is used in a test table, so the
// namespace is closed above and reopened below.
Q_DECLARE_METATYPE(FormStage)

namespace tst_form_state {

class TstFormState : public QObject
{
    Q_OBJECT
private slots:
    void moves_data();
    void moves();
    void onOffLeavesOtherStages();
    void fieldChecks();
};

// The refused moves either stay in the same stage or go from one busy stage straight to another; a
// busy stage is left through idle.
void TstFormState::moves_data()
{
    QTest::addColumn<FormStage>("from");
    QTest::addColumn<FormStage>("to");
    QTest::addColumn<bool>("moved");
    QTest::newRow("idle → saving") << FormStage::idle << FormStage::saving << true;
    QTest::newRow("idle → loading") << FormStage::idle << FormStage::loading << true;
    QTest::newRow("saving → idle") << FormStage::saving << FormStage::idle << true;
    QTest::newRow("loading → idle") << FormStage::loading << FormStage::idle << true;
    QTest::newRow("saving twice") << FormStage::saving << FormStage::saving << false;
    QTest::newRow("idle twice") << FormStage::idle << FormStage::idle << false;
    QTest::newRow("loading → saving") << FormStage::loading << FormStage::saving << false;
    QTest::newRow("saving → loading") << FormStage::saving << FormStage::loading << false;
    QTest::newRow("saving → working") << FormStage::saving << FormStage::working << false;
    QTest::newRow("working → idle") << FormStage::working << FormStage::idle << true;
}

void TstFormState::moves()
{
    QFETCH(FormStage, from);
    QFETCH(FormStage, to);
    QFETCH(bool, moved);
    FormBusy busy;
    // A new FormBusy is already idle, and moving to idle again returns false, so this step is
    // skipped for that start.
    if (from != FormStage::idle)
        QVERIFY(busy.moveTo(from));
    QCOMPARE(busy.moveTo(to), moved);
    // A refused move leaves the stage as it was.
    QCOMPARE(busy.stage(), moved ? to : from);
    QCOMPARE(busy.busy(), busy.stage() != FormStage::idle);
    QCOMPARE(busy.saving(), busy.stage() == FormStage::saving);
    QCOMPARE(busy.loading(), busy.stage() == FormStage::loading);
    // Saving and working count as writing, loading does not, although it makes the form busy.
    QCOMPARE(busy.writing(), busy.stage() == FormStage::saving || busy.stage() == FormStage::working);
}

void TstFormState::onOffLeavesOtherStages()
{
    FormBusy busy;
    QVERIFY(busy.setLoading(true));
    // A save's end never ends a load it did not start.
    QVERIFY(!busy.setSaving(true));
    QVERIFY(!busy.setSaving(false));
    QVERIFY(busy.loading());
    QVERIFY(busy.setLoading(false));
    QVERIFY(!busy.setLoading(false));
    QVERIFY(busy.setSaving(true));
    QVERIFY(busy.saving());
    // Another write's end leaves the save running.
    QVERIFY(!busy.setWorking(false));
    QVERIFY(busy.saving());
    QVERIFY(busy.setSaving(false));
    QCOMPARE(busy.stage(), FormStage::idle);
}

void TstFormState::fieldChecks()
{
    FieldChecks<Campo> checks;
    QVERIFY(checks.ok());
    QCOMPARE(checks.first(), std::nullopt);

    checks.set(Campo::numero, QStringLiteral("Número requerido"));
    checks.set(Campo::serie, QStringLiteral("Serie requerida"));
    // Setting no text records that the field was checked and is fine, so it is no problem for
    // ok().
    checks.set(Campo::periodo, std::nullopt);
    QVERIFY(!checks.ok());
    QVERIFY(checks.ok(Campo::periodo));
    QCOMPARE(checks.problem(Campo::serie), QStringLiteral("Serie requerida"));
    // The first problem follows the order the fields were checked in.
    QCOMPARE(checks.first(), QStringLiteral("Número requerido"));

    // A new word for a field keeps its place; a cleared field gives way.
    checks.set(Campo::numero, QStringLiteral("Número inválido"));
    QCOMPARE(checks.first(), QStringLiteral("Número inválido"));
    checks.clear(Campo::numero);
    QVERIFY(checks.ok(Campo::numero));
    QCOMPARE(checks.first(), QStringLiteral("Serie requerida"));
    // Without a field, clear() drops the remaining problems too, here the one of serie.
    checks.clear();
    QVERIFY(checks.ok());
}

KORVAN_TEST_MAIN(TstFormState)

} // namespace tst_form_state

#include "tst_form_state.moc"
