#include "ScriptedPrompter.h"
#include "SiteBook.h"
#include "SiteImport.h"
#include "SiteLink.h"
#include "SiteManagerDialog.h"
#include "TestHelpers.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QTreeWidget>

namespace {

template <typename T = QPushButton>
T* child(QWidget* window, const char* name)
{
    return window->findChild<T*>(QLatin1String(name));
}

// What the Secret Service holds for a site, asked from outside the program; nullopt: nothing.
std::optional<QString> lookup(const QString& id)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"),
                                               QStringLiteral("ftpclient"), QStringLiteral("user"), id});
    if (!tool.waitForFinished(jobTimeout) || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QStringList textsOf(const QList<MessageRequest>& messages)
{
    QStringList texts;
    for (const MessageRequest& message : messages)
        texts.append(message.text);
    return texts;
}

// The files under the user's config and data folders that hold one of secrets as it is, or in
// base64: "path: secret" each. Every file is read whole, hidden ones too.
QStringList filesHoldingSecrets(const QStringList& secrets)
{
    QStringList found;
    for (const auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation}) {
        QDirIterator files(QStandardPaths::writableLocation(location), QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            for (const QString& secret : secrets) {
                if (content.contains(secret.toUtf8()) || content.contains(secret.toUtf8().toBase64()))
                    found.append(file.fileName() + QStringLiteral(": ") + secret);
            }
        }
    }
    return found;
}

SiteImport importedFile()
{
    QFile file(QStringLiteral(SITES_TEST_DIR "/sitemanager.xml"));
    return file.open(QIODevice::ReadOnly) ? importSiteManagerXml(file) : SiteImport{};
}

} // namespace

// The sites file, links, the import of another client's list, the keyring and the site manager.
// Run twice: as tst_sites with no bus, so no keyring answers, and as tst_keyring against a real
// Secret Service.
class SitesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { useCatalogue("deutsch"); }
    void init() { m_prompter = std::make_unique<ScriptedPrompter>(); }
    void cleanup()
    {
        m_prompter.reset();
        QDir(QFileInfo(SiteStore().path()).path()).removeRecursively();
    }

    void storeKeepsEveryFieldAndFolder()
    {
        // The import brings nested folders, both protocols, every log-on and encryption, folders to
        // open and comments; the rest is set here.
        SiteData data{importedFile().root, {}};
        data.root.sites[0].transferMode = SiteTransferMode::Ascii;
        data.root.sites[0].comment = QStringLiteral("line 1\nline \"2\" ü");
        data.root.sites[1].transferMode = SiteTransferMode::Binary;
        data.root.folders.append(SiteFolder{QStringLiteral("Empty"), {}, {}});
        data.recent = {data.root.sites[0]};
        const SiteStore store(SiteStore().path());
        QString error;
        QVERIFY2(store.save(data, error), qPrintable(error));
        const SiteStore::Loaded loaded = store.load();
        QCOMPARE(loaded.status, SiteStore::Status::Read);
        QVERIFY(loaded.data == data);
        QCOMPARE(QFile::permissions(SiteStore().path()),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }

    void damagedFileIsKeptAside()
    {
        QVERIFY(writeFile(SiteStore().path(), "{\"format\": 1, \"sites\": ["));
        SiteBook book;
        book.open(nullptr);
        QVERIFY(book.data() == SiteData{});
        const QString aside = SiteStore().path() + QStringLiteral(".damaged");
        QVERIFY(!QFile::exists(SiteStore().path()));
        QCOMPARE(readFile(aside), QByteArray("{\"format\": 1, \"sites\": ["));
        QTRY_COMPARE(m_prompter->messages.size(), 1);
        QCOMPARE(m_prompter->messages[0].text, getText("SITES_DAMAGED").arg(aside));
    }

    void linkParser_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("parts"); // protocol, host, port, user, password, folder, file's folder
        QTest::addColumn<QString>("reason");
        const auto row = [](const char* name, const char* link, std::initializer_list<const char*> parts,
                            const char* reason = "") {
            QTest::newRow(name) << QString::fromUtf8(link) << strings(parts) << QString::fromLatin1(reason);
        };
        row("user, escaped password, port", "ftp://anna:p%40ss%3Aw%2Fd%20x@example.org:2121/pub/",
            {"ftp", "example.org", "2121", "anna", "p@ss:w/d x", "/pub", ""});
        row("anonymous, no path", "ftp://example.org", {"ftp", "example.org", "21", "anonymous", "", "", ""});
        row("IPv6, SFTP's port", "sftp://sam@[2001:db8::1]/home/sam/",
            {"sftp", "2001:db8::1", "22", "sam", "", "/home/sam", ""});
        row("path with blanks", "ftp://anna@h/my%20files/a%20b/", {"ftp", "h", "21", "anna", "", "/my files/a b", ""});
        row("a file at the end", "ftp://anna@h/pub/read%20me.txt",
            {"ftp", "h", "21", "anna", "", "/pub/read me.txt", "/pub"});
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
        const QString protocol = site.protocol == Protocol::Sftp ? QStringLiteral("sftp") : QStringLiteral("ftp");
        QCOMPARE((QStringList{protocol, site.host, QString::number(site.port), site.user, parsed->password,
                              site.remoteFolder, parsed->fileFolder}),
                 testData<QStringList>("parts"));
    }

    void importBringsFoldersAndTellsWhatWasLeft()
    {
        const SiteImport result = importedFile();
        QVERIFY(result.readable);
        QCOMPARE(result.imported, 12);
        QCOMPARE(result.skipped.join(QLatin1Char('|')),
                 QStringLiteral("Implicit: %1|Web: %2|Bucket: %2|Files: %2|No host: %3|Profile: %2|"
                                "Web secure: %2|Cloud: %2")
                     .arg(getText("IMPORT_IMPLICIT"), getText("IMPORT_PROTOCOL"), getText("IMPORT_NOHOST")));
        const SiteFolder& root = result.root;
        QCOMPARE(namesOf(root.sites), strings({"Anna", "Mirror", "Secure", "Plain only"}));
        QCOMPARE(namesOf(root.folders), strings({"Work", "Private"}));
        QCOMPARE(namesOf(root.folders[0].sites),
                 strings({"Shell", "Shell key", "Interactive", "Account", "Master password"}));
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
        QTest::addColumn<QList<int>>("values"); // protocol, encryption, log-on, port: as the enumerations count
        QTest::addColumn<QString>("password");
        const auto row = [](const char* name, QList<int> values, const char* password) {
            QTest::newRow(name) << QString::fromUtf8(name) << values << QString::fromUtf8(password);
        };
        row("Anna", {0, 1, 0, 2121}, "p@ss w0rd");
        row("Mirror", {0, 1, 2, 21}, "");
        row("Secure", {0, 2, 0, 21}, "tls-secret");
        row("Plain only", {0, 0, 1, 21}, "");
        row("Shell", {1, 1, 0, 22}, "plain-pw");
        row("Shell key", {1, 1, 0, 2222}, "");
        row("Interactive", {1, 1, 1, 22}, "");
        row("Account", {0, 1, 0, 21}, "account-pw");
        row("Master password", {0, 1, 0, 21}, "");
        row("Customer A", {0, 1, 0, 21}, "customer-pw");
        row("Customer B", {0, 2, 1, 990}, "");
        row("Home", {1, 1, 0, 22}, "");
    }

    void importedSite()
    {
        const SiteImport result = importedFile();
        const QList<Site> all = result.root.allSites();
        const auto site =
            std::find_if(all.cbegin(), all.cend(), [](const Site& s) { return s.name == testData<QString>("name"); });
        QVERIFY(site != all.cend());
        QCOMPARE((QList<int>{static_cast<int>(site->protocol), static_cast<int>(site->encryption),
                             static_cast<int>(site->logon), site->port}),
                 testData<QList<int>>("values"));
        QCOMPARE(result.passwords.value(site->id), testData<QString>("password"));
    }

    // A password stored, found by the next run, removed: in the keyring when one answers (run by
    // with_secret_service.sh), else kept for this run only.
    void passwordAcrossRuns()
    {
        const QString id = Site::newId();
        const QString password = QStringLiteral("pw with ü and € ");
        Keyring first;
        first.store(id, password);
        QVERIFY(QSignalSpy(&first, &Keyring::stored).wait(jobTimeout));
        const bool keyring = first.isAvailable();
        QCOMPARE(lookup(id), keyring ? std::optional<QString>(password) : std::nullopt);
        QCOMPARE(first.sessionPassword(id), password);
        Keyring next;
        QSignalSpy found(&next, &Keyring::found);
        next.find(id);
        QVERIFY(found.wait(jobTimeout));
        QCOMPARE(found[0], (QVariantList{id, keyring ? password : QString(), keyring}));
        next.remove(id);
        QVERIFY(QSignalSpy(&next, &Keyring::removed).wait(jobTimeout));
        QCOMPARE(lookup(id), std::nullopt);
    }

    // Passwords typed and imported in the site manager go to the keyring (or this run's memory),
    // never to a file; deleting a site asks once and takes its password along.
    void managerKeepsPasswordsOffDisk()
    {
        SiteBook book;
        SiteBook other; // another instance of the program: neither loses what the other saves
        book.open(nullptr);
        other.open(nullptr);
        const bool keyring = book.keyring().isAvailable();
        const auto kept = [&](const QString& id) { return keyring ? lookup(id) : book.keyring().sessionPassword(id); };
        auto dialog = std::make_unique<SiteManagerDialog>(book);
        child(dialog.get(), "cmdNewSite")->click();
        child<QLineEdit>(dialog.get(), "txtHost")->setText(QStringLiteral("ftp.example.org"));
        child<QLineEdit>(dialog.get(), "txtPassword")->setText(QStringLiteral("typed-secret"));
        child<QCheckBox>(dialog.get(), "chkSavePassword")->setChecked(true);
        dialog->importFile(QStringLiteral(SITES_TEST_DIR "/sitemanager.xml"));
        QVERIFY(m_prompter->messages.value(0).text.startsWith(getText("SITES_IMPORT_DONE").arg(12)));
        QSignalSpy stored(&book.keyring(), &Keyring::stored);
        child(dialog.get(), "cmdOK")->click();
        QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 6, jobTimeout);
        other.addRecent(Site{});
        const Site typed = SiteStore().load().data.root.allSites().value(0); // the top folder's come first
        QCOMPARE(kept(typed.id), QStringLiteral("typed-secret"));
        QCOMPARE(filesHoldingSecrets(strings({"typed-secret", "p@ss w0rd", "tls-secret", "plain-pw", "account-pw",
                                              "customer-pw"})),
                 QStringList());
        dialog = std::make_unique<SiteManagerDialog>(book);
        dialog->tree()->setCurrentItem(dialog->tree()->findItems(typed.name, Qt::MatchExactly).value(0));
        m_prompter->messageAnswers.enqueue(PromptAnswer::Yes);
        child(dialog.get(), "cmdDelete")->click();
        QSignalSpy removed(&book.keyring(), &Keyring::removed);
        child(dialog.get(), "cmdOK")->click();
        QVERIFY(removed.wait(jobTimeout));
        QCOMPARE(SiteStore().load().data.root.allSites().size(), 12);
        QCOMPARE(SiteStore().load().data.recent.size(), 1);
        QCOMPARE(kept(typed.id), std::nullopt);
        // After the import's summary: the notice of a missing keyring, once for six passwords, and
        // the question.
        const QString question = getText("SITES_DELETESITE").arg(typed.name);
        QCOMPARE(textsOf(m_prompter->messages).mid(1),
                 keyring ? QStringList{question} : (QStringList{getText("SITES_NOKEYRING"), question}));
    }

private:
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

QTEST_MAIN(SitesTest)
#include "tst_sites.moc"
