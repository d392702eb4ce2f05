// Reading numbers from edits and taking counter paths apart, without any window.
#include <QTest>

#include "app/dialogs/counter_path.h"
#include "app/dialogs/dialog_placement.h"
#include "app/dialogs/field_checks.h"
#include "engine/perfdata/counter_path.h"

using namespace vantrel::app;

// Feeds tables of inputs to the dialog helpers for window placement, field reading and counter
// paths, and compares each result with the expected one. Qt Test finds the private slots through
// the meta-object and pairs a test with the slot of the same name plus _data, which builds its
// table first. The test body then runs once per row and fetches that row's columns by name. The
// rows share no state, so they can be reordered or run singly.
class DialogFieldsTest : public QObject {
    Q_OBJECT

private slots:
    void numbers_data();
    void numbers();
    void integersInRange_data();
    void integersInRange();
    void splitPaths_data();
    void splitPaths();
    void machineParts_data();
    void machineParts();
    void computerNames_data();
    void computerNames();
    void cornerBeside_data();
    void cornerBeside();
};

// In each of the first four rows just one side of keep has room for the frame, so the expected
// corner doesn't depend on which side is tried first. Row one: keep ends at x = 100 + 400 = 500,
// and 500 + 450 = 950 fits in 1024.
void DialogFieldsTest::cornerBeside_data() {
    QTest::addColumn<QRect>("keep");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("corner");
    // On a 1024 x 768 area.
    QTest::newRow("room on the right") << QRect(100, 100, 400, 350) << QSize(450, 400) << QPoint(500, 100);
    // On the right, 960 + 500 = 1460 passes 1024; on the left, 560 - 500 = 60 still fits, and y
    // stays at keep's top.
    QTest::newRow("room on the left only") << QRect(560, 50, 400, 350) << QSize(500, 400) << QPoint(60, 50);
    // Neither 900 + 600 nor 200 - 600 stays within the width, but below keep 300 + 400 = 700 fits
    // in 768.
    QTest::newRow("room below only") << QRect(200, 0, 700, 300) << QSize(600, 400) << QPoint(200, 300);
    // Below, 700 + 400 = 1100 is too low, so the frame goes above: 500 - 400 = 100.
    QTest::newRow("moved up onto the area") << QRect(200, 500, 700, 200) << QSize(600, 400) << QPoint(200, 100);
    // No side has room: the place that hides least of it (below, over its last rows).
    QTest::newRow("no room anywhere") << QRect(255, 210, 430, 190) << QSize(560, 440) << QPoint(255, 328);
    // A frame that can't fit in either direction starts at the area's origin, which keeps its top
    // left corner visible.
    QTest::newRow("larger than the area") << QRect(0, 0, 100, 100) << QSize(2000, 1000) << QPoint(0, 0);
}

void DialogFieldsTest::cornerBeside() {
    QFETCH(QRect, keep);
    QFETCH(QSize, frame);
    QFETCH(QPoint, corner);
    QCOMPARE(CornerBeside(frame, keep, QRect(0, 0, 1024, 768)), corner);
}

// Values must follow the order and exact types of the columns, hence 100.0 and not 100 for a
// double. The 0.0 in refused rows is a filler that numbers() never compares.
void DialogFieldsTest::numbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    QTest::newRow("whole") << "100" << true << 100.0;
    QTest::newRow("fraction with point") << "0.25" << true << 0.25;
    QTest::newRow("blanks around") << "  7.5 " << true << 7.5;
    QTest::newRow("plus sign") << "+3" << true << 3.0;
    QTest::newRow("negative") << "-1" << true << -1.0;
    QTest::newRow("exponent") << "1e3" << true << 1000.0;
    // A decimal comma is refused outright, not read as 0 with the rest dropped.
    QTest::newRow("comma") << "0,5" << false << 0.0;
    QTest::newRow("trailing text") << "12abc" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blank") << "   " << false << 0.0;
    QTest::newRow("infinity") << "inf" << false << 0.0;
    QTest::newRow("not a number") << "nan" << false << 0.0;
    QTest::newRow("overflow") << "1e999" << false << 0.0;
    QTest::newRow("zero") << "0" << true << 0.0;
    // Accepted magnitudes run from 1e-15 to 1e15 with both ends included; zero is accepted
    // although it lies below the lower limit.
    QTest::newRow("largest magnitude") << "-1e15" << true << -1e15;
    QTest::newRow("beyond the largest") << "1.0000001e15" << false << 0.0;
    QTest::newRow("smallest magnitude") << "1e-15" << true << 1e-15;
    QTest::newRow("below the smallest") << "9e-16" << false << 0.0;
    // This and the next row fit in a double, so it is the magnitude limits that refuse them, not a
    // failed conversion.
    QTest::newRow("largest finite") << "1e308" << false << 0.0;
    QTest::newRow("tiny but finite") << "1e-300" << false << 0.0;
}

void DialogFieldsTest::numbers() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    const std::optional<double> parsed = ParseNumberField(text);
    QCOMPARE(parsed.has_value(), valid);
    // A failed QCOMPARE returns from the slot, so a value that was wrongly refused never gets
    // dereferenced here.
    if (valid) QCOMPARE(*parsed, value);
}

void DialogFieldsTest::integersInRange_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");  // -1: refused
    QTest::addColumn<QString>("message");
    QTest::newRow("low end") << "1" << 1 << "";
    QTest::newRow("high end") << "10240" << 10240 << "";
    QTest::newRow("below") << "0" << -1 << "Please enter an integer between 1 and 10240.";
    QTest::newRow("above") << "10241" << -1 << "Please enter an integer between 1 and 10240.";
    // Too large for a 32-bit int, yet the range message is expected: overflow must not be reported
    // as text that isn't an integer.
    QTest::newRow("far above int") << "123456789012345" << -1
                                   << "Please enter an integer between 1 and 10240.";
    QTest::newRow("fraction") << "2.5" << -1 << "Please enter an integer.";
    QTest::newRow("empty") << "" << -1 << "Please enter an integer.";
    QTest::newRow("letters") << "ten" << -1 << "Please enter an integer.";
}

void DialogFieldsTest::integersInRange() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(QString, message);
    QString shown;
    const std::optional<int> read = ReadIntegerInRange(text, 1, 10240, &shown);
    // -1 can stand for a refusal because it lies outside 1 to 10240. On success the message must
    // remain empty, and QString compares a null string equal to "".
    QCOMPARE(read.value_or(-1), value);
    QCOMPARE(shown, message);
}

// Backslashes are doubled by C++ escaping, so a local path really starts with one and a machine
// path with two. A missing machine or instance is expected as an empty string, while a missing or
// empty counter makes the path invalid.
void DialogFieldsTest::splitPaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("parts");  // machine, object, instance, counter
    QTest::newRow("plain") << "\\Memory\\% Committed Bytes In Use" << true
                           << QStringList({"", "Memory", "", "% Committed Bytes In Use"});
    QTest::newRow("instance") << "\\LogicalDisk(_Total)\\% Free Space" << true
                              << QStringList({"", "LogicalDisk", "_Total", "% Free Space"});
    QTest::newRow("machine") << "\\\\db-1\\Processor(0)\\% Processor Time" << true
                             << QStringList({"db-1", "Processor", "0", "% Processor Time"});
    // The counter source names instances with brackets where a command holds parentheses, so a
    // parenthesis inside an instance can only be a typing fault.
    QTest::newRow("instance with parentheses") << "\\Process(kworker(x)#12)\\Threads" << false << QStringList();
    QTest::newRow("instance with brackets") << "\\Process(kworker[x]#12)\\Threads" << true
                                            << QStringList({"", "Process", "kworker[x]#12", "Threads"});
    QTest::newRow("counter with slash") << "\\Network Interface(eth0)\\Bytes Total/sec" << true
                                        << QStringList({"", "Network Interface", "eth0", "Bytes Total/sec"});
    QTest::newRow("no leading backslash") << "Memory\\Available MB" << false << QStringList();
    QTest::newRow("no counter") << "\\Memory" << false << QStringList();
    QTest::newRow("empty counter") << "\\Memory\\" << false << QStringList();
    QTest::newRow("unclosed instance") << "\\Processor(0\\% Processor Time" << false << QStringList();
    QTest::newRow("empty") << "" << false << QStringList();
}

void DialogFieldsTest::splitPaths() {
    QFETCH(QString, path);
    QFETCH(bool, valid);
    QFETCH(QStringList, parts);
    vantrel::perf::CounterPath split;
    QCOMPARE(vantrel::perf::ParseCounterPath(path.toStdString(), &split) == vantrel::perf::kOk, valid);
    // Refused rows carry no parts, and what the parser leaves in split after a failure is not
    // checked.
    if (!valid) return;
    QCOMPARE(QStringList({QString::fromStdString(split.machine), QString::fromStdString(split.object),
                          QString::fromStdString(split.instance), QString::fromStdString(split.counter)}),
             parts);
    // Round trip: composing the four parts must give back the input exactly, so parser and
    // composer have to agree on separators and on leaving out an empty machine or instance.
    QCOMPARE(QString::fromStdString(
                 ComposeCounterPath(split.machine, split.object, split.instance, split.counter)),
             path);
}

void DialogFieldsTest::machineParts_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("result");
    QTest::newRow("local to remote") << "\\Memory\\Available MB"
                                     << "srv"
                                     << "\\\\srv\\Memory\\Available MB";
    QTest::newRow("remote to other") << "\\\\old\\Memory\\Available MB"
                                     << "new"
                                     << "\\\\new\\Memory\\Available MB";
    // An empty machine removes the whole prefix, both backslashes included, leaving the single one
    // before the object.
    QTest::newRow("remote to local") << "\\\\old\\Memory\\Available MB"
                                     << ""
                                     << "\\Memory\\Available MB";
    QTest::newRow("local stays local") << "\\Memory\\Available MB"
                                       << ""
                                       << "\\Memory\\Available MB";
    // With no path to extend, the result is the machine prefix alone, and MachineOfPath must still
    // read "srv" from it.
    QTest::newRow("empty path") << ""
                                << "srv"
                                << "\\\\srv";
}

void DialogFieldsTest::machineParts() {
    QFETCH(QString, path);
    QFETCH(QString, machine);
    QFETCH(QString, result);
    QCOMPARE(QString::fromStdString(WithMachine(path.toStdString(), machine.toStdString())), result);
    // Reads the machine back from the expected text, not from WithMachine's output, so each helper
    // is checked on its own.
    QCOMPARE(QString::fromStdString(MachineOfPath(result.toStdString())), machine);
}

void DialogFieldsTest::computerNames_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("name");
    QTest::newRow("host name") << "db-1.example.org" << true << "db-1.example.org";
    // Outer blanks and the two leading backslashes are stripped; a blank or backslash further in
    // is refused by later rows.
    QTest::newRow("with backslashes and blanks") << "  \\\\db-1 " << true << "db-1";
    QTest::newRow("IPv4") << "192.168.0.7" << true << "192.168.0.7";
    // Several colons without brackets mean a bare address, so the last "1" is not taken for a
    // port. Adding a port needs the brackets, as two rows below.
    QTest::newRow("IPv6") << "fe80::1" << true << "fe80::1";
    QTest::newRow("host and port") << "db-1:9740" << true << "db-1:9740";
    QTest::newRow("IPv6 and port") << "[fe80::1]:9740" << true << "[fe80::1]:9740";
    // Ports are 16-bit, so 65535 is the highest possible.
    QTest::newRow("port too large") << "db-1:70000" << false << "";
    QTest::newRow("unclosed bracket") << "[fe80::1:9740" << false << "";
    // An empty name is valid, and refused rows expect an empty name too, so only the flag tells
    // the two apart.
    QTest::newRow("empty means local") << "" << true << "";
    QTest::newRow("path inside") << "srv\\Memory" << false << "";
    QTest::newRow("parenthesis") << "srv(1)" << false << "";
    QTest::newRow("blank inside") << "my host" << false << "";
    QTest::newRow("slash") << "srv/x" << false << "";
    QTest::newRow("non-ASCII") << QString::fromUtf8("s\xc3\xa9rv") << false << "";
}

void DialogFieldsTest::computerNames() {
    QFETCH(QString, typed);
    QFETCH(bool, valid);
    QFETCH(QString, name);
    // Starts as the opposite of the expected flag, so the test fails if NormaliseComputerName
    // leaves ok unwritten.
    bool ok = !valid;
    QCOMPARE(QString::fromStdString(NormaliseComputerName(typed.toStdString(), &ok)), name);
    QCOMPARE(ok, valid);
}

// Creates no application object, so tests added here can't rely on widgets or an event loop. The
// moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_APPLESS_MAIN(DialogFieldsTest)
#include "dialog_fields_test.moc"
