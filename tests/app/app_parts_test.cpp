// The parts of the desktop program that need no window: the new-profile names over the real
// settings store, the help contexts and launcher, the desktop registration and
// the hand-over of a second start.
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTest>
#include <future>
#include <memory>

#include "app/desktop_registration.h"
#include "app/help_launcher.h"
#include "app/window_placement.h"
#include "app/profile_names.h"
#include "app/single_instance.h"
#include "app_fakes.h"
#include "platform/settings_store.h"
#include "settings/desktop_settings.h"

using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::testing;

namespace {

// The two markers let a failed comparison show whether the key or only the value was missing.
QString StoredValue(const char* keyPath, const char* name) {
    platform::SettingsKey key;
    if (platform::SettingsKey::Open(platform::Root::CurrentUser, keyPath, &key) != platform::kStoreOk) return "<no key>";
    std::string value;
    if (key.QueryValue(name, &value) != platform::kStoreOk) return "<no value>";
    return QString::fromStdString(value);
}

// A failed QCOMPARE returns from this helper only; the calling test is marked as failed but runs
// on.
void StoreValue(const char* keyPath, const char* name, const char* value) {
    platform::SettingsKey key;
    QCOMPARE(platform::SettingsKey::Create(platform::Root::CurrentUser, keyPath, &key), platform::kStoreOk);
    QCOMPARE(key.SetValue(name, value), platform::kStoreOk);
}

// A missing file and an empty one both give an empty array, so callers check the content or test
// for emptiness.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Qt Test calls the private slots by name: a slot ending in _data fills the table for the slot of
// the same name without the suffix, which then runs once per row and picks up its columns with
// QFETCH.
class AppPartsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row, so a counter or file left by one row is
    // not seen by the next.
    void init() { home_ = std::make_unique<TemporaryHome>(); }
    void cleanup() { home_.reset(); }

    void newProfileNameCounts_data();
    void newProfileNameCounts();
    void newProfileNamesFollowOneAnother();

    void usableWindowRect_data();
    void usableWindowRect();
    void keptWindowRect_data();
    void keptWindowRect();
    void platformAbilities_data();
    void platformAbilities();
    void placementAfterCaptionChange_data();
    void placementAfterCaptionChange();
    void helpTopicForContext_data();
    void helpTopicForContext();
    void helpOpensPageAtAnchor();
    void helpReportsMissingPage();
    void helpReportsPageTheDesktopCannotOpen();
    void helpPagesExistWithTheirAnchors_data();
    void helpPagesExistWithTheirAnchors();

    void execArgumentQuoting_data();
    void execArgumentQuoting();
    void registrationWritesEntryTypeAndIcon();
    void registrationRewritesNothingUnchanged();

    void secondStartHandsPathToRunningOne();
    void handOverWithoutRunningInstanceFails();
    void staleSocketIsReplaced();

private:
    std::unique_ptr<TemporaryHome> home_;
};

// A count of 0 gives the name without a number and a count n above 0 gives n + 1, so the stored 7
// becomes MyProfile8. The column "next" is the count written back, which is n + 1 in both cases.
void AppPartsTest::newProfileNameCounts_data() {
    QTest::addColumn<QString>("stored");  // "<none>": no value
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("next");
    QTest::newRow("no counter yet") << "<none>" << "MyProfile.vtrl" << "1";
    QTest::newRow("zero") << "0" << "MyProfile.vtrl" << "1";
    QTest::newRow("one") << "1" << "MyProfile2.vtrl" << "2";
    QTest::newRow("seven") << "7" << "MyProfile8.vtrl" << "8";
    QTest::newRow("not a number") << "many" << "MyProfile.vtrl" << "1";
    // Parsing stops at the first character that is not a digit: "3rd" counts as 3, so the name
    // gets 4 and 4 is stored.
    QTest::newRow("digits then text") << "3rd" << "MyProfile4.vtrl" << "4";
    // TakeNewProfileNumber raises -5 to 0 before it adds one, so 1 is stored and not -4.
    QTest::newRow("negative") << "-5" << "MyProfile.vtrl" << "1";
    // Forty digits do not fit the 32 characters TakeNewProfileNumber allows for the value, so the
    // query fails and the count stays 0.
    QTest::newRow("longer than the buffer") << QString(40, '9') << "MyProfile.vtrl" << "1";
}

void AppPartsTest::newProfileNameCounts() {
    QFETCH(QString, stored);
    QFETCH(QString, name);
    QFETCH(QString, next);
    // The row without a value leaves the key itself missing too, which also covers its creation by
    // TakeNewProfileNumber.
    if (stored != "<none>") StoreValue(settings::kSettingsKey, settings::kNewFileNumValue, stored.toUtf8().constData());
    QCOMPARE(QString::fromStdString(NewProfileName("/folder/")), "/folder/" + name);
    // Has to follow the call of NewProfileName, because that call is what moves the counter on.
    QCOMPARE(StoredValue(settings::kSettingsKey, settings::kNewFileNumValue), next);
}

void AppPartsTest::newProfileNamesFollowOneAnother() {
    const std::string folder = NewProfileFolder();
    QCOMPARE(QString::fromStdString(folder), home_->ProfileFolder());
    // TemporaryHome makes only the folder "data", so the "vantrel" folder below it must come from
    // NewProfileFolder.
    QVERIFY(QFileInfo(home_->ProfileFolder()).isDir());
    // The three calls see the counts 0, 1 and 2; each depends on the one before having stored its
    // count.
    QCOMPARE(QString::fromStdString(NewProfileName(folder)), home_->ProfileFolder() + "MyProfile.vtrl");
    QCOMPARE(QString::fromStdString(NewProfileName(folder)), home_->ProfileFolder() + "MyProfile2.vtrl");
    QCOMPARE(QString::fromStdString(NewProfileName(folder)), home_->ProfileFolder() + "MyProfile3.vtrl");
}

// The rows give only whether the stored rectangle survives; the test itself puts in the default
// rectangle where it does not.
void AppPartsTest::usableWindowRect_data() {
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<bool>("kept");
    QTest::newRow("on the screen") << QRect(100, 100, 300, 250) << true;
    QTest::newRow("at the minimum size") << QRect(0, 0, kMinimumWindowSide, kMinimumWindowSide) << true;
    // Columns -250 to 49 are covered, so 50 pixels of the width remain on the screen, which is
    // enough to keep the place.
    QTest::newRow("partly off the left edge") << QRect(-250, 100, 300, 250) << true;
    QTest::newRow("on the second screen") << QRect(1300, 200, 300, 250) << true;
    QTest::newRow("empty") << QRect(100, 100, 0, 250) << false;
    // QRect built from two corners has the width right - left + 1, here 100 - 400 + 1 = -299.
    QTest::newRow("negative") << QRect(QPoint(400, 100), QPoint(100, 300)) << false;
    QTest::newRow("narrower than usable") << QRect(100, 100, kMinimumWindowSide - 1, 250) << false;
    QTest::newRow("lower than usable") << QRect(100, 100, 300, 20) << false;
    // Only -290 + 300 = 10 pixels of the width are on the screen, too few to count as reachable.
    QTest::newRow("a sliver on the screen") << QRect(-290, 100, 300, 250) << false;
    // The second screen covers the rows 0 to 799, so a window that starts at 900 touches neither
    // screen.
    QTest::newRow("in the gap below the second screen") << QRect(1300, 900, 300, 250) << false;
    QTest::newRow("far off every screen") << QRect(30000, -30000, 300, 250) << false;
}

void AppPartsTest::usableWindowRect() {
    QFETCH(QRect, stored);
    QFETCH(bool, kept);
    // A 1024 x 768 primary screen and a 1280 x 800 one to its right.
    const QRect primary(0, 0, 1024, 768);
    const std::vector<QRect> screens{primary, QRect(1024, 0, 1280, 800)};
    // The default takes half of each side and is centred: 1024 / 2 = 512 wide at (1024 - 512) / 2
    // = 256, and 384 high at 192.
    QCOMPARE(DefaultWindowRect(primary), QRect(256, 192, 512, 384));
    QCOMPARE(UsableWindowRect(stored, screens, primary), kept ? stored : QRect(256, 192, 512, 384));
}

// Covers which of three sources wins: the window's own rectangle when its place is known,
// otherwise the stored corner with the size the user chose, and the default for whatever is left
// open.
void AppPartsTest::keptWindowRect_data() {
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QSize>("chosen");
    QTest::addColumn<bool>("placeKnown");
    QTest::addColumn<QRect>("kept");
    // Wayland reports every window at 0,0 and a tiling compositor sizes it to its tile.
    const QRect tiled(0, 0, 1916, 1053);
    QTest::newRow("place known: the window as it is") << QRect(1300, 200, 300, 250) << QRect(40, 50, 320, 260)
                                                      << QSize(320, 260) << true << QRect(40, 50, 320, 260);
    // The stored rectangle would be usable on the second screen, yet it is not used: a known place
    // off every screen leads straight to the default.
    QTest::newRow("place known, off every screen: the default") << QRect(1300, 200, 300, 250)
                                                                << QRect(30000, 50, 320, 260) << QSize(320, 260)
                                                                << true << QRect(256, 192, 512, 384);
    // The tile's 1916 x 1053 at 0,0 must not reach the result; the corner comes from the stored
    // rectangle and the size from the chosen one.
    QTest::newRow("no place: stored corner, chosen size") << QRect(1300, 200, 300, 250) << tiled << QSize(400, 300)
                                                          << false << QRect(1300, 200, 400, 300);
    QTest::newRow("no place, corner off these screens: kept for the session it came from")
        << QRect(-1700, 200, 300, 250) << tiled << QSize(300, 250) << false << QRect(-1700, 200, 300, 250);
    // QSize() is invalid (-1 x -1) and stands for no chosen size.
    QTest::newRow("no place, no chosen size: the stored size") << QRect(1300, 200, 300, 250) << tiled << QSize()
                                                               << false << QRect(1300, 200, 300, 250);
    // QRect() is the null rectangle and stands for nothing stored; the tile is ignored here as
    // well.
    QTest::newRow("no place, nothing stored: the default") << QRect() << tiled << QSize() << false
                                                           << QRect(256, 192, 512, 384);
    QTest::newRow("no place, nothing stored, chosen size: default corner")
        << QRect() << tiled << QSize(400, 300) << false << QRect(256, 192, 400, 300);
}

void AppPartsTest::keptWindowRect() {
    QFETCH(QRect, stored);
    QFETCH(QRect, window);
    QFETCH(QSize, chosen);
    QFETCH(bool, placeKnown);
    QFETCH(QRect, kept);
    const QRect primary(0, 0, 1024, 768);
    const std::vector<QRect> screens{primary, QRect(1024, 0, 1280, 800)};
    QCOMPARE(KeptWindowRect(stored, window, chosen, placeKnown, screens, primary), kept);
}

void AppPartsTest::platformAbilities_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("able");
    // One column serves two functions, so a platform for which their answers differ would need a
    // second column.
    QTest::newRow("X11") << "xcb" << true;
    QTest::newRow("Wayland") << "wayland" << false;
    QTest::newRow("Wayland through EGL") << "wayland-egl" << false;
    QTest::newRow("off screen") << "offscreen" << true;
}

void AppPartsTest::platformAbilities() {
    QFETCH(QString, platform);
    QFETCH(bool, able);
    QCOMPARE(PlatformReportsWindowPlace(platform), able);
    QCOMPARE(PlatformKeepsWindowsAbove(platform), able);
}

// Lets the enum be a column type of the test tables; it must stand outside any namespace and
// before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(vantrel::app::Placement)

void AppPartsTest::placementAfterCaptionChange_data() {
    // The window was put with its outer corner at (120, 90); the frame of a caption is 1, 20, 1, 5.
    QTest::addColumn<bool>("caption");
    // Null margins mean that no frame is reported.
    QTest::addColumn<QMargins>("reported");
    QTest::addColumn<QPoint>("client");
    QTest::addColumn<Placement>("expected");
    const QMargins frame(1, 20, 1, 5);
    // The client already sits at the wanted corner, but a caption without a frame shows that the
    // window system has not answered yet, so no verdict is due.
    QTest::newRow("caption, no frame reported yet") << true << QMargins() << QPoint(120, 90) << Placement::Waiting;
    QTest::newRow("no caption, old frame still reported") << false << frame << QPoint(121, 110) << Placement::Waiting;
    // The outer corner is the client's corner less the left and top margins: (121 - 1, 110 - 20) =
    // (120, 90), the wanted place.
    QTest::newRow("caption, framed at the place") << true << frame << QPoint(121, 110) << Placement::Settled;
    QTest::newRow("no caption, at the place") << false << QMargins() << QPoint(120, 90) << Placement::Settled;
    // The frame has arrived around an unmoved client, so the outer corner is (120 - 1, 90 - 20) =
    // (119, 70) and the window has moved up and left.
    QTest::newRow("caption, client kept where it was") << true << frame << QPoint(120, 90) << Placement::Shifted;
    // Without a frame the client's corner is the outer one, and (121, 110) is off the wanted place
    // by the old margins.
    QTest::newRow("no caption, client kept inside the old frame")
        << false << QMargins() << QPoint(121, 110) << Placement::Shifted;
}

void AppPartsTest::placementAfterCaptionChange() {
    QFETCH(bool, caption);
    QFETCH(QMargins, reported);
    QFETCH(QPoint, client);
    QFETCH(Placement, expected);
    QCOMPARE(CheckPlacement(caption, reported, client, QPoint(120, 90)), expected);
    // Does not depend on the row; it pins the subtraction that the expected places above rest on.
    QCOMPARE(OuterCorner(QPoint(121, 110), QMargins(1, 20, 1, 5)), QPoint(120, 90));
}

// A context is a base plus a number: 0x20000 for dialogs, 0x30000 for messages. Whatever has no
// topic of its own falls back to help.html with an empty anchor.
void AppPartsTest::helpTopicForContext_data() {
    QTest::addColumn<uint>("context");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("anchor");
    QTest::newRow("wizard") << uint(0x20000 + 106) << "useit.html" << "#new";
    QTest::newRow("counters dialog") << uint(0x20000 + 130) << "useit.html" << "#modify";
    QTest::newRow("remote host dialog") << uint(0x20000 + 132) << "useit.html" << "#remote";
    QTest::newRow("preferences") << uint(0x20000 + 133) << "useit.html" << "#options";
    QTest::newRow("log settings") << uint(0x20000 + 146) << "log.html" << "#config";
    // The same number 146 under the message base must lead to the same topic as under the dialog
    // base.
    QTest::newRow("log settings as message") << uint(0x30000 + 146) << "log.html" << "#config";
    QTest::newRow("failed connection") << uint(0x20000 + 200) << "troubles.html" << "#confail";
    QTest::newRow("main window contents") << uint(0x20000 + 128) << "help.html" << "";
    // The number left after taking off the base is 0, which names no topic.
    QTest::newRow("exactly the message base") << uint(0x30000) << "help.html" << "";
    QTest::newRow("below the dialog base") << uint(0x1000) << "help.html" << "";
    QTest::newRow("zero") << uint(0) << "help.html" << "";
    QTest::newRow("unknown message") << uint(0x30000 + 61214) << "help.html" << "";
}

void AppPartsTest::helpTopicForContext() {
    QFETCH(uint, context);
    QFETCH(QString, file);
    QFETCH(QString, anchor);
    const HelpTopic topic = HelpTopicFor(context);
    QCOMPARE(QString(topic.file), file);
    QCOMPARE(QString(topic.anchor), anchor);
}

void AppPartsTest::helpOpensPageAtAnchor() {
    QDir().mkpath(home_->Path("help"));
    QFile page(home_->Path("help/useit.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    // An empty page is enough, as the launcher is only expected to find the file and the opening
    // itself is faked.
    page.close();
    FakeInteraction interaction;
    HelpLauncher launcher(interaction, home_->Path("help"));
    QVERIFY(launcher.WinHelp(0x20000 + 130));
    QCOMPARE(interaction.urls.size(), size_t(1));
    QCOMPARE(interaction.urls[0].toLocalFile(), home_->Path("help/useit.html"));
    // QUrl keeps the fragment without the '#' that the topic's anchor starts with.
    QCOMPARE(interaction.urls[0].fragment(), QString("modify"));
    QVERIFY(interaction.messages.empty());
}

void AppPartsTest::helpReportsMissingPage() {
    FakeInteraction interaction;
    // The folder ends in a slash here and in no other test, and the message below must still hold
    // just one slash before the file name.
    HelpLauncher launcher(interaction, home_->Path("nohelp/"));
    QVERIFY(!launcher.WinHelp(0x20000 + 146));
    // The missing page has to be noticed before the desktop is asked to open anything.
    QVERIFY(interaction.urls.empty());
    QCOMPARE(interaction.messages, std::vector<QString>{"Cannot read file: " + home_->Path("nohelp/log.html")});
}

void AppPartsTest::helpReportsPageTheDesktopCannotOpen() {
    QDir().mkpath(home_->Path("help"));
    QFile page(home_->Path("help/log.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();
    FakeInteraction interaction;
    // The page exists this time, so the only thing left to fail is the launch.
    interaction.openUrlResult = false;
    HelpLauncher launcher(interaction, home_->Path("help"));
    QVERIFY(!launcher.WinHelp(0x30000 + 146));
    // The launch failed, so the message names the quoted target, with its anchor.
    QCOMPARE(interaction.messages, std::vector<QString>{"Cannot read file: \"file://" + home_->Path("help/log.html") +
                                                         "#config\""});
}

void AppPartsTest::helpPagesExistWithTheirAnchors_data() {
    QTest::addColumn<uint>("context");
    // These are the numbers that helpTopicForContext_data expects to find under the dialog base; a
    // new topic needs an entry in both tables.
    for (uint n : {106u, 128u, 130u, 132u, 133u, 146u, 200u}) QTest::addRow("topic %u", n) << (0x20000 + n);
}

void AppPartsTest::helpPagesExistWithTheirAnchors() {
    QFETCH(uint, context);
    const HelpTopic topic = HelpTopicFor(context);
    // Reads the help pages of the source tree, not those of the temporary home, so a renamed page
    // or anchor fails here.
    const QByteArray page = FileBytes(QStringLiteral(VANTREL_SOURCE_DIR "/help/") + topic.file);
    QVERIFY2(!page.isEmpty(), topic.file);
    // An empty anchor has the terminator as its first character, so a topic without one is checked
    // for its page only.
    if (topic.anchor[0] == '#') {
        // Skips the '#': "#new" is looked for as id="new".
        const QByteArray id = QByteArray("id=\"") + (topic.anchor + 1) + '"';
        QVERIFY2(page.contains(id), id.constData());
    }
}

void AppPartsTest::execArgumentQuoting_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain path") << "/usr/bin/Vantrel" << "/usr/bin/Vantrel";
    QTest::newRow("space") << "/opt/my apps/Vantrel" << "\"/opt/my apps/Vantrel\"";
    // Escaped twice, once for the quoted argument and once for the string value of the desktop
    // entry: $ becomes \$ and then \\$, so two backslashes stand in the file.
    QTest::newRow("dollar") << "/opt/$x/Vantrel" << "\"/opt/\\\\$x/Vantrel\"";
    QTest::newRow("double quote") << "/opt/a\"b/Vantrel" << "\"/opt/a\\\\\"b/Vantrel\"";
    // Both rounds double it: one backslash becomes two and then four.
    QTest::newRow("backslash") << "/opt/a\\b/Vantrel" << "\"/opt/a\\\\\\\\b/Vantrel\"";
    // A percent sign starts a field code such as %f in an Exec line, so it is doubled; that alone
    // needs no quotes.
    QTest::newRow("percent") << "/opt/100%/Vantrel" << "/opt/100%%/Vantrel";
    // The semicolon is reserved and needs the quotes, but no backslash inside them.
    QTest::newRow("semicolon") << "/opt/a;b/Vantrel" << "\"/opt/a;b/Vantrel\"";
}

void AppPartsTest::execArgumentQuoting() {
    QFETCH(QString, argument);
    QFETCH(QString, quoted);
    QCOMPARE(QString::fromStdString(QuoteExecArgument(argument.toStdString())), quoted);
}

void AppPartsTest::registrationWritesEntryTypeAndIcon() {
    const QString data = home_->Path("share");
    const RegistrationResult result = RegisterProfileType(data.toStdString(), "/opt/my apps/Vantrel");
    QVERIFY(result.ok);
    QVERIFY(result.changed);
    const QByteArray entry = FileBytes(data + "/applications/vantrel.desktop");
    QVERIFY(entry.startsWith("[Desktop Entry]\n"));
    // The line breaks on both sides pin the whole line, and %f must stay outside the quotes to be
    // replaced by the file.
    QVERIFY(entry.contains("\nExec=\"/opt/my apps/Vantrel\" %f\n"));
    QVERIFY(entry.contains(
        "\nMimeType=application/x-vantrel-profile;application/x-vantrel-log-html;application/x-vantrel-log-csv;\n"));
    const QByteArray type = FileBytes(data + "/mime/packages/vantrel-profile.xml");
    QVERIFY(type.contains("type=\"application/x-vantrel-profile\""));
    QVERIFY(type.contains("<glob pattern=\"*-log.html\"/>"));
    QVERIFY(type.contains("<glob pattern=\"*-log.csv\"/>"));
    QVERIFY(type.contains("<glob pattern=\"*.vtrl\"/>"));
    QVERIFY(QFileInfo::exists(data + "/icons/hicolor/scalable/apps/vantrel.svg"));
    // The installed files are the same as the registered ones, apart from the program's path.
    QCOMPARE(type, FileBytes(VANTREL_SOURCE_DIR "/data/vantrel-profile.xml"));
    // Which tools run depends on the machine, so the test asks only that each one named can be
    // found; an empty list passes.
    for (const std::string& tool : result.toolsRun) QVERIFY(FindInPath(tool));
}

void AppPartsTest::registrationRewritesNothingUnchanged() {
    const std::string data = home_->Path("share").toStdString();
    QVERIFY(RegisterProfileType(data, "/usr/bin/Vantrel").changed);
    const RegistrationResult again = RegisterProfileType(data, "/usr/bin/Vantrel");
    QVERIFY(again.ok);
    QVERIFY(!again.changed);
    // The tools refresh what the written files describe, so an unchanged registration has no
    // reason to run them.
    QVERIFY(again.toolsRun.empty());
    // The other program path changes the Exec line, which must count as a change again.
    QVERIFY(RegisterProfileType(data, "/usr/local/bin/Vantrel").changed);
}

void AppPartsTest::secondStartHandsPathToRunningOne() {
    const QString socket = home_->Path("runtime/test.socket");
    InstanceChannel running(socket);
    QVERIFY(running.Listen());
    // Has to be connected before the second start begins, or its request could be missed.
    QSignalSpy requests(&running, &InstanceChannel::OpenRequested);
    // The second start blocks on its socket; the running one answers from its event loop.
    auto second = std::async(std::launch::async, [&] { return InstanceChannel::HandOver(socket, "/p/with space é.vtrl"); });
    // Runs the event loop while it waits, which lets the running instance accept the connection
    // and read the path.
    QTRY_COMPARE(requests.count(), 1);
    QCOMPARE(requests.at(0).at(0).toString(), QString("/p/with space é.vtrl"));
    while (second.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) QCoreApplication::processEvents();
    // Asked for only once the future is ready: waiting here earlier would stop the event loop that
    // the second start needs for its answer.
    QVERIFY(second.get());
}

void AppPartsTest::handOverWithoutRunningInstanceFails() {
    // Nothing has ever listened at this name, so the caller must be told to go on as the first
    // instance.
    QVERIFY(!InstanceChannel::HandOver(home_->Path("runtime/nobody.socket"), "/p/x.vtrl", 200));
    // Something at the name that is not a socket is no running instance either.
    QFile plain(home_->Path("runtime/plain.socket"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(!InstanceChannel::HandOver(plain.fileName(), "/p/x.vtrl", 200));
}

void AppPartsTest::staleSocketIsReplaced() {
    const QString socket = home_->Path("runtime/stale.socket");
    QFile stale(socket);
    // A plain file stands in for a socket left behind; Listen has to succeed although the name is
    // taken.
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    InstanceChannel channel(socket);
    QVERIFY(channel.Listen());
}

// Supplies main with the application object and runs the slots. The class with Q_OBJECT is defined
// in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(AppPartsTest)
#include "app_parts_test.moc"
