#include "ConnectionBar.h"
#include "LocalPane.h"
#include "MainMenu.h"
#include "MainWindow.h"
#include "RemotePane.h"
#include "ScriptedPrompter.h"
#include "SecretScan.h"
#include "SessionRunner.h"
#include "SiteCommands.h"
#include "SiteManagerDialog.h"
#include "TestHelpers.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>

// Connecting from the site manager and from a link, in the main window against a real server;
// no keyring answers here, so passwords last for the run.
class SiteCommandsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("HOME", m_home.path().toUtf8());
        useCatalogue("deutsch");
        QVERIFY(writeFile(m_root.filePath(QStringLiteral("nested/file.txt")), "x"));
        QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("my folder/inner")));
        QVERIFY(m_server.start(m_root.path()));
    }

    void init()
    {
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/sites.json"));
        m_prompter = std::make_unique<ScriptedPrompter>();
        m_window = std::make_unique<MainWindow>();
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        m_window->show();
    }

    void cleanup()
    {
        m_window.reset();
        m_prompter.reset();
    }

    // A site saved with its password connects from the manager without a question, opens its two
    // folders and becomes the first recent connection.
    void connectFromTheSiteManager()
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            SiteManagerDialog* dialog = m_window->sites()->openManager();
            if (attempt == 0) {
                dialog->findChild<QPushButton*>(QStringLiteral("cmdNewSite"))->click();
                const QList<std::pair<const char*, QString>> fields{
                    {"txtHost", m_server.host()}, {"txtUser", FtpServerFixture::user()},
                    {"txtPassword", FtpServerFixture::password()}, {"txtRemoteFolder", QStringLiteral("/nested")},
                    {"txtLocalFolder", m_local.path()}};
                for (const auto& [name, text] : fields)
                    dialog->findChild<QLineEdit*>(QLatin1String(name))->setText(text);
                dialog->findChild<QSpinBox*>(QStringLiteral("spnPort"))->setValue(m_server.port());
                dialog->findChild<QCheckBox*>(QStringLiteral("chkSavePassword"))->setChecked(true);
            }
            dialog->findChild<QPushButton*>(QStringLiteral("cmdConnect"))->click();
            QTRY_COMPARE_WITH_TIMEOUT(m_window->remotePane()->folder(), QStringLiteral("/nested"), jobTimeout);
            QTRY_COMPARE(namesOf(m_window->remotePane()->rows()), strings({"..", "file.txt"}));
            QCOMPARE(m_window->localPane()->currentFolderPath(), m_local.path() + QLatin1Char('/'));
            m_window->remotePane()->clearRemote();
            m_window->localPane()->showFolder(m_home.path());
        }
        QVERIFY(m_prompter->inputs.isEmpty());
        QCOMPARE(m_prompter->messages.size(), 1);
        QCOMPARE(m_prompter->messages[0].text, getText("SITES_NOKEYRING"));
        const QList<QAction*> recent =
            m_window->mainMenu()->action(QStringLiteral("mnuVerbindungZuletzt"))->menu()->actions();
        QCOMPARE(recent.size(), 1);
        QCOMPARE(recent[0]->text(), QStringLiteral("&1 ftp://tester@127.0.0.1:") + m_server.portText());
    }

    void connectFromALink_data()
    {
        QTest::addColumn<QString>("link");   // %1: the server's port
        QTest::addColumn<bool>("asks");      // the password is asked in the input box
        QTest::addColumn<QString>("folder"); // shown; empty: the link is refused
        QTest::newRow("password asked") << "ftp://tester@127.0.0.1:%1/nested/" << true << "/nested";
        QTest::newRow("password given, a file at the end")
            << "ftp://tester:s3cr3t-pw@127.0.0.1:%1/nested/file.txt" << false << "/nested";
        QTest::newRow("escaped blank") << "ftp://tester:s3cr3t-pw@127.0.0.1:%1/my%20folder/" << false << "/my folder";
        QTest::newRow("bad port, refused") << "ftp://tester:s3cr3t-pw@127.0.0.1:0/" << false << "";
    }

    void connectFromALink()
    {
        QFETCH(QString, link);
        QFETCH(bool, asks);
        QFETCH(QString, folder);
        m_prompter->inputAnswers.enqueue({true, FtpServerFixture::password()});
        QCOMPARE(m_window->sites()->openLink(link.arg(m_server.port())), !folder.isEmpty());
        if (folder.isEmpty()) {
            QCOMPARE(m_prompter->messages.value(0).text, getText("LINK_BAD") + QLatin1Char('\n') + getText("LINK_PORT"));
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_window->remotePane()->folder(), folder, jobTimeout);
        QCOMPARE(m_prompter->inputs.size(), asks ? 1 : 0);
        if (asks) {
            QVERIFY(m_prompter->inputs[0].masked);
            QCOMPARE(m_prompter->inputs[0].prompt, getText("SITES_ASKPASSWORD").arg(QStringLiteral("tester"), m_server.host()));
        }
        // Used for this connection only: in no file, in no recent entry.
        QVERIFY(waitIdle(*m_window->runner()));
        QCOMPARE(m_window->sites()->book().data().recent.size(), 1);
        QCOMPARE(filesHoldingSecrets({FtpServerFixture::password(), QStringLiteral("s3cr3t-pw")}), QStringList());
    }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_root;
    QTemporaryDir m_local;
    FtpServerFixture m_server;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<MainWindow> m_window;
};

QTEST_MAIN(SiteCommandsTest)
#include "tst_sitecommands.moc"
