/*
 * Checks how the application object handles exceptions that leave event handlers, and in what
 * order it creates and frees forms. The fixture installs a message hook that collects the error
 * texts in Shown, while the last test goes without the hook and answers the real message box. The
 * probe form writes its life cycle to a static log and fails on request through static flags,
 * which each test that sets them must clear again.
 */
#include "Application.h"
#include "Form.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QStringList Shown;

// The hook is static and outlives a single test, so TearDown removes it; otherwise ErrorBox could
// record its message instead of opening a box.
struct Recording : ::testing::Test {
    void SetUp() override {
        Shown.clear();
        TApplication::MessageHook = [](const QString&, const QString& message) { Shown << message; };
    }
    void TearDown() override { TApplication::MessageHook = nullptr; }
};

// A form whose handlers record the order of events and can be told to fail.
class TProbeForm : public TForm {
public:
    static inline QStringList Log;
    // Static because CreateForm constructs the form itself, leaving the test no instance to set up
    // beforehand.
    static inline bool FailCreate = false, FailDestroy = false, FailConstructor = false;
    // Logged with both events: "destroy:alive" shows that the derived part of the form still
    // exists when OnDestroy runs.
    QString Member = QStringLiteral("alive");

    explicit TProbeForm(QObject*) {
        if (FailConstructor)
            throw Exception(QStringLiteral("costruttore"));
        connect(this, &TForm::OnCreate, this, [this](QObject*) {
            Log << QStringLiteral("create:") + Member;
            if (FailCreate)
                throw Exception(QStringLiteral("create fallito"));
        });
        connect(this, &TForm::OnDestroy, this, [this](QObject*) {
            Log << QStringLiteral("destroy:") + Member;
            if (FailDestroy)
                throw std::runtime_error("std");
        });
        connect(this, &TForm::OnConstrainedResize, this, [](QObject*, int& minW, int& minH, int&, int&) {
            minW = 300;
            minH = 200;
        });
        Log << QStringLiteral("constructed");
    }
    ~TProbeForm() override { Log << QStringLiteral("destructor"); }
};

} // namespace

TEST_F(Recording, ExceptionsLeavingHandlersAreShownAndTheLoopGoesOn) {
    QPushButton button;
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++clicks;
        if (clicks == 1)
            throw Exception(QStringLiteral("Errore di prova"));
        // An int carries no message, so the expected entry in Shown is an empty string.
        if (clicks == 2)
            throw 42;
        throw std::runtime_error("standard");
    });
    button.show();
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(Shown, (QStringList{QStringLiteral("Errore di prova"), QString(), QStringLiteral("standard")}));
}

TEST_F(Recording, CreateFiresOnCreateAfterTheConstructorAndFreeFiresOnDestroyFirst) {
    TProbeForm::Log.clear();
    TProbeForm::FailCreate = true;
    TProbeForm::FailDestroy = true;
    TProbeForm* form = nullptr;
    TApplication::Instance()->CreateForm(form);
    ASSERT_NE(form, nullptr); // a failing OnCreate leaves the window created
    EXPECT_EQ(form->minimumSize(), QSize(300, 200));
    // OnDestroy throws here as well, yet "destructor" must still end the log: the failure is shown
    // and the form is freed all the same.
    TApplication::Instance()->FreeForm(form);
    TProbeForm::FailCreate = TProbeForm::FailDestroy = false;
    EXPECT_EQ(TProbeForm::Log, (QStringList{QStringLiteral("constructed"), QStringLiteral("create:alive"),
                                            QStringLiteral("destroy:alive"), QStringLiteral("destructor")}));
    EXPECT_EQ(Shown, (QStringList{QStringLiteral("create fallito"), QStringLiteral("std")}));
}

TEST_F(Recording, AFailingConstructorLeavesTheVariableNull) {
    TProbeForm::FailConstructor = true;
    // Starting from a non-null value proves that CreateForm itself writes the null; the pointer is
    // only compared, never dereferenced.
    TProbeForm* form = reinterpret_cast<TProbeForm*>(&Shown); // anything but null
    EXPECT_THROW(TApplication::Instance()->CreateForm(form), Exception);
    TProbeForm::FailConstructor = false;
    EXPECT_EQ(form, nullptr);
}

TEST(ErrorBox, WithoutAHookTheRealMessageBoxShowsTheMessage) {
    TApplication::Title = QStringLiteral("Stampa Quarnel");
    QString text, title;
    // Queued before the error is raised, because the modal box blocks in its own event loop. The
    // timer fires inside that loop, reads the box and accepts it, which lets HandleException
    // return.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        title = box->windowTitle();
        box->accept();
    });
    try {
        throw Exception(QStringLiteral("Messaggio visibile"));
    } catch (...) {
        TApplication::HandleException();
    }
    EXPECT_EQ(text, QStringLiteral("Messaggio visibile"));
    EXPECT_EQ(title, QStringLiteral("Stampa Quarnel"));
}

int main(int argc, char** argv) {
    // Must come before the application object is constructed, since Qt picks its platform plugin
    // then. A platform already set in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
