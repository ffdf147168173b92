/*
 * Checks how posted messages reach the user. A MirethFeedback call appears as a toast when a
 * PageHost is registered, as a snack bar when there is a window but no host, and not at all
 * without a window. What was posted shows up later, from the event loop, so tests post first and
 * then poll with the QTRY macros. init() registers a fresh window and host with AppMessenger and
 * AppNavigator, and cleanup() takes them out again.
 */
#include "ui_test_main.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "snapshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTest>

namespace tst_mireth_feedback {

class TstMirethFeedback : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void cardWidth_data();
    void cardWidth();
    void nothingWithoutMessenger();
    void lastCallInAFrameWins();
    void newToastReplacesAtOnce();
    void kindsCloseAsTheySay_data();
    void kindsCloseAsTheySay();
    void closeTapsAreIdempotent();
    void neverTakesFocusAndWraps();
    void fallbackSnackBarWithoutOverlay();
    void toastOverAWindowNeverShown();

private:
    // Owns the widget tree. The layout makes m_host a child of this window, so the two plain
    // pointers below own nothing.
    std::unique_ptr<QWidget> m_window;
    PageHost *m_host = nullptr;
    QLineEdit *m_edit = nullptr;
};

// Qt Test runs this before each test function and each data row, so every case starts from a shown
// window.
void TstMirethFeedback::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 600);
    auto *layout = new QVBoxLayout(m_window.get());
    m_host = new PageHost;
    auto *page = new QWidget;
    m_edit = new QLineEdit(page);
    m_host->push(page);
    layout->addWidget(m_host);
    AppNavigator::setHost(m_host);
    AppMessenger::setWindow(m_window.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TstMirethFeedback::cleanup()
{
    // Both registrations go before the window they refer to is destroyed. Some tests have cleared
    // them already, so a second clear must be harmless.
    AppNavigator::clearHost(m_host);
    AppMessenger::clearWindow(m_window.get());
    m_window.reset();
    QTest::qWait(10);
}

void TstMirethFeedback::cardWidth_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("preferred");
    QTest::addColumn<int>("width");
    // The rows fit one rule: bring the preferred width into 280..560, then limit it to the window
    // less 32. A 500 px window gives min(560, 468) = 468; a 300 px one gives min(280, 268) = 268,
    // so the margins win over the minimum.
    QTest::newRow("wide window caps at 560") << 1000 << 2000 << 560;
    QTest::newRow("500 px window") << 500 << 2000 << 468;
    QTest::newRow("one word still 280") << 400 << 40 << 280;
    QTest::newRow("narrow window: between margins") << 300 << 40 << 268;
    QTest::newRow("content width in range") << 1000 << 400 << 400;
}

void TstMirethFeedback::cardWidth()
{
    QFETCH(int, window);
    QFETCH(int, preferred);
    QFETCH(int, width);
    QCOMPARE(MirethFloatingToast::cardWidth(window, preferred), width);
}

void TstMirethFeedback::nothingWithoutMessenger()
{
    AppMessenger::clearWindow(m_window.get());
    MirethFeedback::error("sin mensajero");
    // Without this wait the checks below would pass even if a message were still on its way.
    QTest::qWait(20);
    QVERIFY(!MirethFeedback::currentToast());
    QVERIFY(!m_window->findChild<MirethSnackBar *>());
}

void TstMirethFeedback::lastCallInAFrameWins()
{
    MirethFeedback::info("primero");
    MirethFeedback::success("segundo");
    // Both calls ran without a return to the event loop, so the first toast seen must already
    // carry the second text.
    QTRY_VERIFY(MirethFeedback::currentToast());
    QCOMPARE(MirethFeedback::currentToast()->message(), QStringLiteral("segundo"));
    QTest::qWait(20);
    QCOMPARE(m_window->findChildren<MirethFloatingToast *>().size(), 1);
}

void TstMirethFeedback::newToastReplacesAtOnce()
{
    MirethFeedback::error("Falló el pago");
    QTRY_VERIFY(MirethFeedback::currentToast());
    // A QPointer, because the old toast may be deleted during the wait. It then turns null, and
    // the comparison below still tells the new toast from it.
    QPointer<MirethFloatingToast> first = MirethFeedback::currentToast();
    MirethFeedback::success("Pago confirmado");
    QTRY_VERIFY(MirethFeedback::currentToast() != first);
    QVERIFY(!first || !first->isVisible()); // gone without its closing animation
    QCOMPARE(MirethFeedback::currentToast()->message(), QStringLiteral("Pago confirmado"));
}

void TstMirethFeedback::kindsCloseAsTheySay_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("ms");
    QTest::addColumn<bool>("closable");
    // The kind numbers match the switch in kindsCloseAsTheySay(), where 3 takes the default
    // branch. The two longest-lasting kinds are the ones with a close button.
    QTest::newRow("error") << 0 << 4000 << true;
    QTest::newRow("warning") << 1 << 3000 << true;
    QTest::newRow("success") << 2 << 2000 << false;
    QTest::newRow("info") << 3 << 2500 << false;
}

void TstMirethFeedback::kindsCloseAsTheySay()
{
    QFETCH(int, kind);
    QFETCH(int, ms);
    QFETCH(bool, closable);
    const QString text = QStringLiteral("mensaje");
    switch (kind) {
    case 0: MirethFeedback::error(text); break;
    case 1: MirethFeedback::warning(text); break;
    case 2: MirethFeedback::success(text); break;
    default: MirethFeedback::info(text); break;
    }
    QTRY_VERIFY(MirethFeedback::currentToast());
    QCOMPARE(MirethFeedback::currentToast()->autoCloseMs(), ms);
    QCOMPARE(MirethFeedback::currentToast()->closeButton() != nullptr, closable);
}

void TstMirethFeedback::closeTapsAreIdempotent()
{
    int dismissed = 0;
    MirethFeedback::error("Error al guardar");
    QTRY_VERIFY(MirethFeedback::currentToast());
    MirethFloatingToast *toast = MirethFeedback::currentToast();
    // Counts emissions instead of setting a flag, so that a second one caused by calling dismiss()
    // during the closing would show.
    connect(toast, &MirethFloatingToast::dismissed, this, [&] { ++dismissed; });
    QTest::mouseClick(toast->closeButton(), Qt::LeftButton);
    QVERIFY(toast->dismissing());
    toast->dismiss();
    QTRY_VERIFY_WITH_TIMEOUT(!MirethFeedback::currentToast(), 10000);
    QCOMPARE(dismissed, 1);
}

void TstMirethFeedback::neverTakesFocusAndWraps()
{
    m_edit->setFocus();
    QTRY_VERIFY(m_edit->hasFocus());
    MirethFeedback::warning("Indica un monto mayor a cero.");
    QTRY_VERIFY(MirethFeedback::currentToast());
    const int oneLine = MirethFeedback::currentToast()->height();
    QVERIFY(m_edit->hasFocus());
    MirethFeedback::warning("Primera línea\nSegunda línea\nTercera línea");
    // The first warning may still be current here. Checking the text as well keeps its height from
    // being compared with itself.
    QTRY_VERIFY(MirethFeedback::currentToast() && MirethFeedback::currentToast()->message().contains("Tercera"));
    QPointer<MirethFloatingToast> toast = MirethFeedback::currentToast();
    QTRY_VERIFY(toast->height() > oneLine);
    QVERIFY(m_edit->hasFocus());
    // The card sits centred 24 px above the bottom edge once it has slid in.
    QTRY_COMPARE(toast->geometry().bottom() + 1, m_window->height() - 24);
    // Read once the slide has ended. The 1 px tolerance absorbs integer rounding: in a 900 px
    // window the centre may lie from 449 to 451.
    const QRect g = toast->geometry();
    QVERIFY(qAbs(g.center().x() - m_window->width() / 2) <= 1);
    saveSnapshot(m_window.get(), "toast_warning_multiline");
}

void TstMirethFeedback::fallbackSnackBarWithoutOverlay()
{
    AppNavigator::clearHost(m_host);
    MirethFeedback::error("No se pudo guardar");
    QTRY_VERIFY(MirethFeedback::currentSnackBarForTests());
    QVERIFY(MirethFeedback::currentSnackBarForTests()->closeAction());
    QCOMPARE(MirethFeedback::currentSnackBarForTests()->closeAction()->text(), QStringLiteral("Cerrar"));
    MirethFeedback::info("Listo");
    // The error's bar had an action, so a bar without one can't be the old bar still showing.
    QTRY_VERIFY(MirethFeedback::currentSnackBarForTests() && !MirethFeedback::currentSnackBarForTests()->closeAction());
    QTest::qWait(20);
    QCOMPARE(m_window->findChildren<MirethSnackBar *>().size(), 1);
}

void TstMirethFeedback::toastOverAWindowNeverShown()
{
    // A toast posted over a window that was never shown: grabbing its backdrop
    // delivers the window's pending resize, which must not capture again.
    AppNavigator::clearHost(m_host);
    AppMessenger::clearWindow(m_window.get());
    QWidget window;
    window.resize(700, 500);
    auto *layout = new QVBoxLayout(&window);
    auto *host = new PageHost;
    host->push(new QWidget);
    layout->addWidget(host);
    AppNavigator::setHost(host);
    AppMessenger::setWindow(&window);
    MirethFeedback::success("Comprobante vinculado.");
    QTRY_VERIFY(MirethFeedback::currentToast());
    QCOMPARE(MirethFeedback::currentToast()->message(), QStringLiteral("Comprobante vinculado."));
    // Unregistered while the local window still exists, since its destructor deletes host along
    // with it.
    AppNavigator::clearHost(host);
    AppMessenger::clearWindow(&window);
}

KORVAN_UI_TEST_MAIN(TstMirethFeedback)

} // namespace tst_mireth_feedback

#include "tst_mireth_feedback.moc"
