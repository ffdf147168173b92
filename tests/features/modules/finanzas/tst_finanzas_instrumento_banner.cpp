/*
 * Shows the "nothing configured" banner inside a small form, clicks its button and records what
 * reaches the navigation bus. The click must ask for the company module and pass the section as
 * scroll target. After the target is withdrawn, a second click must add nothing.
 */
#include "features/modules/finanzas/ui/finanzas_instrumento_empty_banner.h"
#include "snapshot.h"
#include "theme/korvan_theme.h"
#include "ui_test_main.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

// Lets QTest's data table store the enum. It stands outside the namespace because the macro
// specialises a global template.
Q_DECLARE_METATYPE(EmpresaFinanzasAnchor)

namespace tst_finanzas_instrumento_banner {

class TstFinanzasInstrumentoBanner : public QObject
{
    Q_OBJECT
private slots:
    void opensTheCompanySection_data();
    void opensTheCompanySection();
};

void TstFinanzasInstrumentoBanner::opensTheCompanySection_data()
{
    QTest::addColumn<QString>("mensaje");
    QTest::addColumn<EmpresaFinanzasAnchor>("anchor");
    QTest::addColumn<bool>("dark");
    // The two rows vary anchor and theme together, so two runs cover both sections and both
    // themes.
    QTest::newRow("bank accounts") << "No hay cuentas bancarias activas." << EmpresaFinanzasAnchor::cuentasBancarias << false;
    QTest::newRow("wallet") << "Para usar Yape necesitas vincular una billetera." << EmpresaFinanzasAnchor::billeteras << true;
}

void TstFinanzasInstrumentoBanner::opensTheCompanySection()
{
    QFETCH(QString, mensaje);
    QFETCH(EmpresaFinanzasAnchor, anchor);
    QFETCH(bool, dark);
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    qApp->setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));

    QStringList opened;
    // The target writes to the local list by reference, so it must be cleared before this function
    // ends.
    const auto registration = ModuleNavigationBus::setTarget(
        [&opened](const QString &id, const std::optional<QString> &scroll) { opened << id + QLatin1Char('#') + scroll.value_or(QString()); });
    // Inside a form, as the treasury sheets place it.
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *bannerWidget = new FinanzasInstrumentoEmptyBanner(mensaje, anchor);
    FinanzasInstrumentoEmptyBanner &banner = *bannerWidget;
    // Adding the banner to the layout makes the form its parent, and the form then deletes it.
    layout->addWidget(bannerWidget);
    form.resize(440, form.sizeHint().height());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(banner.messageLabel()->text(), mensaje);
    QCOMPARE(banner.actionButton()->text(), QStringLiteral("Ir a configurar"));
    saveSnapshot(&form, dark ? QStringLiteral("finanzas_instrumento_banner_dark") : QStringLiteral("finanzas_instrumento_banner_light"));
    QTest::mouseClick(banner.actionButton(), Qt::LeftButton);
    // The part before # is the module id and the rest is the scroll text. Comparing the whole list
    // also proves that one click navigates once.
    QCOMPARE(opened, QStringList{QStringLiteral("maes_empresa#") + empresaFinanzasAnchorText(anchor)});
    ModuleNavigationBus::clearTarget(registration);
    // Without a shell nothing happens.
    QTest::mouseClick(banner.actionButton(), Qt::LeftButton);
    QCOMPARE(opened.size(), 1);
}

KORVAN_UI_TEST_MAIN(TstFinanzasInstrumentoBanner)

} // namespace tst_finanzas_instrumento_banner

#include "tst_finanzas_instrumento_banner.moc"
