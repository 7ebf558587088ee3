#include "Keyring.h"
#include "ScriptedPrompter.h"
#include "SecretScan.h"
#include "SiteBook.h"
#include "SiteImport.h"
#include "SiteLink.h"
#include "SiteManagerDialog.h"
#include "TestHelpers.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

QString sitesPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/sites.json");
}

SiteImport importedFile()
{
    QFile file(QStringLiteral(SITES_TEST_DIR "/sitemanager.xml"));
    return file.open(QIODevice::ReadOnly) ? importSiteManagerXml(file) : SiteImport{};
}

} // namespace

// The sites file, links, the import of another client's list and the site manager, here without a
// keyring on the bus (the keyring itself is tst_keyring's).
class SitesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { useCatalogue("deutsch"); }
    void init() { m_prompter = std::make_unique<ScriptedPrompter>(); }
    void cleanup()
    {
        m_prompter.reset();
        QDir(QFileInfo(sitesPath()).path()).removeRecursively();
    }

    void storeKeepsEveryFieldAndFolder()
    {
        const Site full{QStringLiteral("id-1"), QStringLiteral("Full"), Protocol::Sftp, QStringLiteral("example.org"),
                        2222, QStringLiteral("anna"), LogonType::Ask, true, SiteEncryption::Required, false,
                        SiteTransferMode::Ascii, QStringLiteral("/home/anna"), QStringLiteral("/pub/my files"), 7,
                        QStringLiteral("line 1\nline \"2\" ü")};
        Site other = full;
        other.id = QStringLiteral("id-2");
        other.protocol = Protocol::Ftp;
        other.logon = LogonType::Anonymous;
        other.encryption = SiteEncryption::Plain;
        other.transferMode = SiteTransferMode::Binary;
        Site defaults;
        defaults.id = QStringLiteral("id-3");
        SiteData data;
        data.root.sites = {defaults};
        data.root.folders = {SiteFolder{QStringLiteral("Outer"), {SiteFolder{QStringLiteral("Inner"), {}, {full}}}, {other}},
                             SiteFolder{QStringLiteral("Empty"), {}, {}}};
        data.recent = {other};
        const SiteStore store(sitesPath());
        QString error;
        QVERIFY2(store.save(data, error), qPrintable(error));
        const SiteStore::Loaded loaded = store.load();
        QCOMPARE(loaded.status, SiteStore::Status::Read);
        QVERIFY(loaded.data == data);
        QCOMPARE(QFile::permissions(sitesPath()), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }

    void damagedFileIsKeptAside()
    {
        QVERIFY(writeFile(sitesPath(), "{\"format\": 1, \"sites\": ["));
        SiteBook book;
        book.open(nullptr);
        QVERIFY(book.data() == SiteData{});
        QVERIFY(!QFile::exists(sitesPath()));
        QCOMPARE(readFile(sitesPath() + QStringLiteral(".damaged")), QByteArray("{\"format\": 1, \"sites\": ["));
        QTRY_COMPARE(m_prompter->messages.size(), 1);
        QCOMPARE(m_prompter->messages[0].text, getText("SITES_DAMAGED").arg(sitesPath() + QStringLiteral(".damaged")));
    }

    void linkParser_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("parts"); // protocol, host, port, user, password, folder, file's folder
        QTest::addColumn<QString>("reason");
        const auto row = [](const char* name, const char* link, std::initializer_list<const char*> parts, const char* reason = "") {
            QTest::newRow(name) << QString::fromUtf8(link) << strings(parts) << QString::fromLatin1(reason);
        };
        row("user, escaped password, port", "ftp://anna:p%40ss%3Aw%2Fd%20x@example.org:2121/pub/",
            {"ftp", "example.org", "2121", "anna", "p@ss:w/d x", "/pub", ""});
        row("anonymous, no path", "ftp://example.org", {"ftp", "example.org", "21", "anonymous", "", "", ""});
        row("IPv6, SFTP's port", "sftp://sam@[2001:db8::1]/home/sam/", {"sftp", "2001:db8::1", "22", "sam", "", "/home/sam", ""});
        row("path with blanks", "ftp://anna@h/my%20files/a%20b/", {"ftp", "h", "21", "anna", "", "/my files/a b", ""});
        row("a file at the end", "ftp://anna@h/pub/read%20me.txt", {"ftp", "h", "21", "anna", "", "/pub/read me.txt", "/pub"});
        row("a file in the root", "ftp://h/readme.txt", {"ftp", "h", "21", "anonymous", "", "/readme.txt", "/"});
        row("other scheme", "http://example.org/", {}, "LINK_SCHEME");
        row("no host", "ftp:///pub/", {}, "LINK_HOST");
        row("port 0", "ftp://example.org:0/", {}, "LINK_PORT");
        row("port too large", "ftp://example.org:65536/", {}, "LINK_INVALID");
        row("line break in the path", "ftp://anna@h/a%0D%0ADELE%20x", {}, "LINK_CONTROL");
        row("blank in the host", "ftp://exa mple.org/", {}, "LINK_INVALID");
    }

    void linkParser()
    {
        QFETCH(QString, link);
        QFETCH(QString, reason);
        QString why;
        const std::optional<SiteLink> parsed = parseSiteLink(link, why);
        QCOMPARE(why, reason);
        QCOMPARE(parsed.has_value(), reason.isEmpty());
        if (!parsed)
            return;
        const Site& site = parsed->site;
        QCOMPARE((QStringList{site.protocol == Protocol::Sftp ? QStringLiteral("sftp") : QStringLiteral("ftp"), site.host,
                              QString::number(site.port), site.user, parsed->password, site.remoteFolder, parsed->fileFolder}),
                 testData<QStringList>("parts"));
    }

    void importBringsFoldersAndTellsWhatWasLeft()
    {
        const SiteImport result = importedFile();
        QVERIFY(result.readable);
        QCOMPARE(result.imported, 12);
        QCOMPARE(result.skipped, (QStringList{QStringLiteral("Implicit: ") + getText("IMPORT_IMPLICIT"),
                                              QStringLiteral("Web: ") + getText("IMPORT_PROTOCOL"),
                                              QStringLiteral("Bucket: ") + getText("IMPORT_PROTOCOL"),
                                              QStringLiteral("Files: ") + getText("IMPORT_PROTOCOL"),
                                              QStringLiteral("No host: ") + getText("IMPORT_NOHOST"),
                                              QStringLiteral("Profile: ") + getText("IMPORT_PROTOCOL"),
                                              QStringLiteral("Web secure: ") + getText("IMPORT_PROTOCOL"),
                                              QStringLiteral("Cloud: ") + getText("IMPORT_PROTOCOL")}));
        const SiteFolder& root = result.root;
        QCOMPARE(namesOf(root.sites), strings({"Anna", "Mirror", "Secure", "Plain only"}));
        QCOMPARE(namesOf(root.folders), strings({"Work", "Private"}));
        QCOMPARE(namesOf(root.folders[0].sites), strings({"Shell", "Shell key", "Interactive", "Account", "Master password"}));
        QCOMPARE(namesOf(root.folders[0].folders), strings({"Customers"}));
        QCOMPARE(namesOf(root.folders[0].folders[0].sites), strings({"Customer A", "Customer B"}));
        const Site& anna = root.sites[0];
        QCOMPARE((QStringList{anna.localFolder, anna.remoteFolder, anna.comment}),
                 strings({"/home/anna/up", "/pub/my files", "first site"}));
        QVERIFY(!anna.passive && anna.maxTransfers == 4 && anna.savePassword);
    }

    void importedSite_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("protocol"); // 0 FTP, 1 SFTP
        QTest::addColumn<int>("encryption");
        QTest::addColumn<int>("logon");    // normal, ask, anonymous
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("password");
        const auto row = [](const char* name, int protocol, int encryption, int logon, int port, const char* password) {
            QTest::newRow(name) << QString::fromUtf8(name) << protocol << encryption << logon << port << QString::fromUtf8(password);
        };
        row("Anna", 0, 1, 0, 2121, "p@ss w0rd");
        row("Mirror", 0, 1, 2, 21, "");
        row("Secure", 0, 2, 0, 21, "tls-secret");
        row("Plain only", 0, 0, 1, 21, "");
        row("Shell", 1, 1, 0, 22, "plain-pw");
        row("Shell key", 1, 1, 0, 2222, "");
        row("Interactive", 1, 1, 1, 22, "");
        row("Account", 0, 1, 0, 21, "account-pw");
        row("Master password", 0, 1, 0, 21, "");
        row("Customer A", 0, 1, 0, 21, "customer-pw");
        row("Customer B", 0, 2, 1, 990, "");
        row("Home", 1, 1, 0, 22, "");
    }

    void importedSite()
    {
        QFETCH(QString, name);
        const SiteImport result = importedFile();
        const QList<Site> all = result.root.allSites();
        const auto site = std::find_if(all.cbegin(), all.cend(), [&](const Site& s) { return s.name == name; });
        QVERIFY(site != all.cend());
        QCOMPARE((QList<int>{static_cast<int>(site->protocol), static_cast<int>(site->encryption),
                             static_cast<int>(site->logon), site->port}),
                 (QList<int>{testData<int>("protocol"), testData<int>("encryption"), testData<int>("logon"), testData<int>("port")}));
        QCOMPARE(result.passwords.value(site->id), testData<QString>("password"));
    }

    // Without a keyring: one notice, the passwords held for this run, none on disk; deleting a
    // site asks once and forgets its password.
    void managerWithoutKeyring()
    {
        SiteBook book;
        book.open(nullptr);
        auto dialog = std::make_unique<SiteManagerDialog>(book);
        dialog->findChild<QPushButton*>(QStringLiteral("cmdNewSite"))->click();
        dialog->findChild<QLineEdit*>(QStringLiteral("txtHost"))->setText(QStringLiteral("ftp.example.org"));
        dialog->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(QStringLiteral("typed-secret"));
        dialog->findChild<QCheckBox*>(QStringLiteral("chkSavePassword"))->setChecked(true);
        dialog->importFile(QStringLiteral(SITES_TEST_DIR "/sitemanager.xml"));
        QCOMPARE(m_prompter->messages.size(), 1);
        QVERIFY(m_prompter->messages[0].text.startsWith(getText("SITES_IMPORT_DONE").arg(12)));
        QSignalSpy stored(&book.keyring(), &Keyring::stored);
        dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        QTRY_COMPARE(stored.size(), 6);
        QCOMPARE(m_prompter->messages.size(), 2);
        QCOMPARE(m_prompter->messages[1].text, getText("SITES_NOKEYRING"));
        const QList<Site> all = SiteStore().load().data.root.allSites();
        QCOMPARE(all.size(), 13);
        const Site typed = all.first(); // the top folder's sites come first
        QCOMPARE(book.keyring().sessionPassword(typed.id), QStringLiteral("typed-secret"));
        QCOMPARE(filesHoldingSecrets(strings({"typed-secret", "p@ss w0rd", "tls-secret", "plain-pw", "account-pw",
                                              "customer-pw"})),
                 QStringList());

        dialog = std::make_unique<SiteManagerDialog>(book);
        QTreeWidget* tree = dialog->tree();
        tree->setCurrentItem(tree->findItems(typed.name, Qt::MatchExactly).value(0));
        m_prompter->messageAnswers.enqueue(PromptAnswer::Yes);
        dialog->findChild<QPushButton*>(QStringLiteral("cmdDelete"))->click();
        QSignalSpy removed(&book.keyring(), &Keyring::removed);
        dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        QTRY_COMPARE(removed.size(), 1);
        QCOMPARE(m_prompter->messages.size(), 3);
        QCOMPARE(m_prompter->messages[2].text, getText("SITES_DELETESITE").arg(typed.name));
        QCOMPARE(SiteStore().load().data.root.allSites().size(), 12);
        QVERIFY(!book.keyring().sessionPassword(typed.id));
    }

private:
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

QTEST_MAIN(SitesTest)
#include "tst_sites.moc"
