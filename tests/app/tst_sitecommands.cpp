#include "LocalPane.h"
#include "MainMenu.h"
#include "MainWindow.h"
#include "RemotePane.h"
#include "ScriptedPrompter.h"
#include "SiteCommands.h"
#include "SiteManagerDialog.h"
#include "TestHelpers.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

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
        QVERIFY(m_server.start(m_root.path()));
    }

    void init()
    {
        QFile::remove(SiteStore().path());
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

    // A site saved with its password connects from the manager without a question, twice, opens
    // its two folders and becomes the first recent connection.
    void connectFromTheSiteManager()
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            SiteManagerDialog* dialog = m_window->sites()->openManager();
            const auto child = [dialog](const char* name) { return dialog->findChild<QWidget*>(QLatin1String(name)); };
            if (attempt == 0) {
                static_cast<QPushButton*>(child("cmdNewSite"))->click();
                for (const auto& [name, text] :
                     {std::pair{"txtHost", m_server.host()}, {"txtUser", FtpServerFixture::user()},
                      {"txtPassword", FtpServerFixture::password()}, {"txtRemoteFolder", QStringLiteral("/nested")},
                      {"txtLocalFolder", m_local.path()}})
                    static_cast<QLineEdit*>(child(name))->setText(text);
                static_cast<QSpinBox*>(child("spnPort"))->setValue(m_server.port());
                static_cast<QCheckBox*>(child("chkSavePassword"))->setChecked(true);
            }
            static_cast<QPushButton*>(child("cmdConnect"))->click();
            QTRY_COMPARE_WITH_TIMEOUT(m_window->remotePane()->folder(), QStringLiteral("/nested"), jobTimeout);
            QTRY_COMPARE(namesOf(m_window->remotePane()->rows()), strings({"..", "file.txt"}));
            QCOMPARE(m_window->localPane()->currentFolderPath(), m_local.path() + QLatin1Char('/'));
            m_window->remotePane()->clearRemote();
            m_window->localPane()->showFolder(m_home.path());
        }
        QVERIFY(m_prompter->inputs.isEmpty() && m_prompter->messages.size() == 1);
        QCOMPARE(m_prompter->messages[0].text, getText("SITES_NOKEYRING"));
        QMenu* recent = m_window->mainMenu()->action(QStringLiteral("mnuVerbindungZuletzt"))->menu();
        QCOMPARE(recent->actions().size(), 1);
        QCOMPARE(recent->actions()[0]->text(), QStringLiteral("&1 ftp://tester@127.0.0.1:") + m_server.portText());
    }

    void connectFromALink_data()
    {
        QTest::addColumn<QString>("link");   // %1: the server's port
        QTest::addColumn<bool>("asks");      // the password is asked in the input box
        QTest::addColumn<QString>("folder"); // shown; empty: the link is refused
        QTest::newRow("password asked") << "ftp://tester@127.0.0.1:%1/nested/" << true << "/nested";
        QTest::newRow("password given, a file at the end")
            << "ftp://tester:s3cr3t-pw@127.0.0.1:%1/nested/file.txt" << false << "/nested";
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
            QCOMPARE(m_prompter->messages.value(0).text, messageText({"LINK_BAD", "LINK_PORT"}));
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_window->remotePane()->folder(), folder, jobTimeout);
        const InputRequest asked = m_prompter->inputs.value(0);
        QCOMPARE(m_prompter->inputs.size(), asks ? 1 : 0);
        const QString prompt = getText("SITES_ASKPASSWORD").arg(FtpServerFixture::user(), m_server.host());
        QVERIFY(!asks || (asked.masked && asked.prompt == prompt));
        // Used for this connection only: in no file, in no recent entry.
        QCOMPARE(m_window->sites()->book().data().recent.size(), 1);
        const QByteArray file = readFile(m_window->sites()->book().store().path());
        QVERIFY(file.contains("tester") && !file.contains(FtpServerFixture::password().toUtf8()));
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
