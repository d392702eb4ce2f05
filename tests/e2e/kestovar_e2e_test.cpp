// kestovar as a whole: the real program, the real counter source, signals from outside, a test-bound
// socket in place of the service manager and of the system log, and a recording systemctl stub.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/datagram_listener.h"
#include "tests/support/temp_folder.h"

namespace vantrel {
namespace {

using vantrel::test_support::DatagramListener;
using vantrel::test_support::Exists;
using vantrel::test_support::MakeParent;
using vantrel::test_support::ReadFile;
using vantrel::test_support::TempFolder;
using vantrel::test_support::WriteFile;

// The macro comes from the build and names its output folder, so the tests run the program that
// was just built.
const std::string kProgram = std::string(VANTREL_BINARY_DIR) + "/service/kestovar";

// One run of the program with an environment of the test's own making (nothing of the caller's
// home, registry or service manager leaks in), its output kept in files.
class Kestovar {
public:
    // Starts the program and returns without waiting for it. The file names rely on stdout_ being
    // declared before stderr_: members are initialised in that order, so the first run increments
    // the counter to 1 and then uses 1 for both files.
    Kestovar(const TempFolder& temp, std::vector<std::string> arguments, std::vector<std::string> environment)
        : stdout_(temp / ("stdout-" + std::to_string(++runs_))), stderr_(temp / ("stderr-" + std::to_string(runs_))) {
        // Both lists must be complete before pointers into them are collected, because an
        // insertion can move the strings. Taking the vectors by value gives the writable character
        // arrays that posix_spawn asks for.
        arguments.insert(arguments.begin(), kProgram);
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        // PATH is the one variable taken over from the caller, with a plain default when the
        // caller has none.
        environment.push_back(std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // With standard input at its end from the start, the program cannot wait for a terminal.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // Files, unlike pipes, can be read again and again while the program runs, and they do not
        // block it when nobody reads.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // posix_spawn returns the error number itself, so the message is made from rc and not from
        // errno.
        int rc = ::posix_spawn(&pid_, kProgram.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) ADD_FAILURE() << "cannot start " << kProgram << ": " << std::strerror(rc);
    }
    ~Kestovar() {
        // A failed ASSERT leaves a test early with the program still running; killing and reaping
        // it here keeps it from outliving the test.
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }

    pid_t Pid() const { return pid_; }
    // Use it only before the process has been reaped, since the system may give the number to
    // another process afterwards.
    void Signal(int signal) { ::kill(pid_, signal); }
    // The exit code, or -1 when it ended by a signal.
    int Wait() {
        int status = 0;
        // A signal that arrives in the test process can interrupt the wait, which is then simply
        // repeated.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // For a test that has reaped the process itself.
    void Forget() { waited_ = true; }
    std::string Stdout() const { return ReadFile(stdout_); }
    std::string Stderr() const { return ReadFile(stderr_); }

private:
    // Shared by the runs of the whole test process, so two programs in one folder write to
    // different files.
    static inline int runs_ = 0;
    std::string stdout_;
    std::string stderr_;
    pid_t pid_ = -1;
    // Set once the process has been reaped, so that the destructor does not signal or wait for it
    // again.
    bool waited_ = false;
};

// Waits for a condition that the program brings about by itself; the limit only keeps a broken
// program from hanging the suite.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::seconds limit = std::chrono::seconds(60)) {
    // The steady clock is not affected when the system time is set.
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so one that already holds costs no sleep, and one
    // that comes true during the last sleep still counts.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Counts the lines that begin with a date and a time, such as "05/01,10:00:00,"; the title and the
// column header do not match.
int CountCsvRows(const std::string& log) {
    static const std::regex row(R"(^\d\d/\d\d,\d\d:\d\d:\d\d,)");
    int rows = 0;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        // A last line without a line end is looked at too, so a row still being written counts
        // once its date and time are there.
        std::string line = log.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (std::regex_search(line, row)) ++rows;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return rows;
}

// Two axes, logged as CSV. The doubled backslashes are C++ escapes and reach the file as single
// ones. LogLineTest searches this text for the two log settings, so they must stay next to each
// other in this order.
constexpr const char* kProfile =
    "\n# VANTREL CONFIGURATION FILE. DO NOT MODIFY!\n\n"
    "Interval=1\nLogMode=1\nLogFormat=1\n\n"
    "BeginAxis\nName=CPU\nMinValue=0.000000\nMaxValue=100.000000\nCriticalValue=80.000000\n"
    "Counter=\\Processor(_Total)\\% Processor Time\nEndAxis\n\n"
    "BeginAxis\nName=Processes\nMinValue=0.000000\nMaxValue=2000.000000\nCriticalValue=1500.000000\n"
    "Counter=\\Objects\\Processes\nEndAxis\n\n";

// What kestovar prints for --help, and for anything it cannot start as.
constexpr const char* kUsage =
    "Usage:\n"
    "  kestovar -install        to install the service\n"
    "  kestovar -remove         to remove the service\n"
    "  kestovar -run [profile]  to start as a console app\n"
    "  kestovar -list [object]  to list the counter paths of this machine\n";

constexpr const char* kConsoleStart =
    "Starting Vantrel service as a console application.\nUse Control-C to interrupt the program.\n";

class KestovarTest : public ::testing::Test {
protected:
    // Points each folder, settings file and socket the program is told about into the test's own
    // folder. The system log socket exists only in tests that bind a listener to it.
    std::vector<std::string> Environment() const {
        return {"HOME=" + (temp_ / "home"),
                "XDG_STATE_HOME=" + (temp_ / "state"),
                "XDG_CONFIG_HOME=" + (temp_ / "config"),
                "XDG_DATA_HOME=" + (temp_ / "data"),
                "VANTREL_USER_REGISTRY=" + (temp_ / "user.ini"),
                "VANTREL_SYSTEM_REGISTRY=" + (temp_ / "system.ini"),
                "VANTREL_SYSLOG_SOCKET=" + (temp_ / "syslog")};
    }
    // The log of the built-in default profile. Its presence or absence tells the tests which
    // profile a run has used.
    std::string DefaultLog() const { return temp_ / "state/vantrel/Logs/ServiceDefault-log.html"; }
    // As systemd starts the service: a notify socket and a state folder.
    std::vector<std::string> ServiceEnvironment(const DatagramListener& manager) const {
        // Adds to the normal environment, so a service run still has the user's state folder on
        // offer; the tests can then check that it logs in the service's folder instead.
        std::vector<std::string> environment = Environment();
        environment.push_back("NOTIFY_SOCKET=" + manager.Path());
        environment.push_back("STATE_DIRECTORY=" + (temp_ / "service-state"));
        return environment;
    }
    // Reads the notifications up to the one that says the service runs.
    static bool ReceiveReady(DatagramListener& manager, std::string* message) {
        while (manager.Receive(message)) {
            // Earlier progress messages are skipped. The ready message must match in full, and it
            // stays in the caller's string so that a failed assertion can print it.
            if (message->rfind("READY=1", 0) == 0) return *message == "READY=1\nSTATUS=Running";
        }
        return false;
    }

    // Belongs to the fixture, so it outlives the Kestovar objects local to the test bodies, which
    // keep their output in it.
    TempFolder temp_;
};

struct StopRow {
    const char* rowName;
    int signal;
};

// KestovarTest already derives from testing::Test, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ConsoleStopTest : public KestovarTest, public ::testing::WithParamInterface<StopRow> {};

TEST_P(ConsoleStopTest, RunsAProfileUntilInterrupted) {
    std::string profile = temp_ / "web.vtrl";
    WriteFile(profile, kProfile);
    // The log goes to a Logs folder beside the profile and takes its base name: web.vtrl gives
    // Logs/web-log.csv.
    std::string log = temp_ / "Logs/web-log.csv";

    Kestovar run(temp_, {"-run", profile}, Environment());
    // Several rows, and not just one, show that sampling goes on after the first.
    ASSERT_TRUE(Eventually([&] { return CountCsvRows(ReadFile(log)) >= 4; })) << ReadFile(log) << run.Stderr();
    run.Signal(GetParam().signal);
    EXPECT_EQ(run.Wait(), 0);

    // The whole output is compared, so an unexpected extra line fails the test. It is read after
    // Wait, when nothing more can be added.
    EXPECT_EQ(run.Stdout(), std::string(kConsoleStart) + "Logging to " + log + "\nStopping service Vantrel.\n");
    std::string text = ReadFile(log);
    EXPECT_EQ(text.rfind("Vantrel Log: web\n", 0), 0u) << text;
    EXPECT_NE(text.find("Date,Time,CPU,Processes\n"), std::string::npos) << text;
    EXPECT_GE(CountCsvRows(text), 4) << text;
    // The run never falls back to the default profile when its own loads.
    EXPECT_FALSE(Exists(DefaultLog()));
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleStopTest,
                         ::testing::Values(StopRow{"ControlC", SIGINT}, StopRow{"ControlBreak", SIGQUIT}),
                         [](const ::testing::TestParamInfo<StopRow>& p) { return p.param.rowName; });

// The console says where the log goes, or why it goes nowhere, once the profile is loaded.
struct LogLineRow {
    const char* rowName;
    const char* settings;  // the profile's log settings
    const char* line;      // after "Logging ", with @ for the test's folder
};

class LogLineTest : public KestovarTest, public ::testing::WithParamInterface<LogLineRow> {};

TEST_P(LogLineTest, FollowsTheStartLines) {
    std::string profile = temp_ / "web.vtrl";
    std::string text = kProfile;
    text.replace(text.find("LogMode=1\nLogFormat=1\n"), 21, GetParam().settings);
    WriteFile(profile, text);
    Kestovar run(temp_, {"-run", profile}, Environment());
    std::string line = GetParam().line;
    // The folder is not known when the table of rows is built, so a mark stands in for it until
    // now. The row for switched-off logging has no mark and is left as it is.
    if (std::size_t at = line.find('@'); at != std::string::npos) line.replace(at, 1, temp_.Path());
    const std::string expected = std::string(kConsoleStart) + "Logging " + line + "\n";
    // Waits for enough characters and not for the right ones, so a wrong text fails at once in the
    // comparison below instead of running into the time limit.
    ASSERT_TRUE(Eventually([&] { return run.Stdout().size() >= expected.size(); })) << run.Stdout();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), 0);
    // Stopping adds more output, so just the beginning is compared.
    EXPECT_EQ(run.Stdout().substr(0, expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LogLineTest,
    ::testing::Values(LogLineRow{"Html", "LogMode=2\nLogFormat=0\n", "to @/Logs/web-log.html"},
                      LogLineRow{"Csv", "LogMode=3\nLogFormat=1\n", "to @/Logs/web-log.csv"},
                      LogLineRow{"Off", "LogMode=0\nLogFormat=1\n", "is off: the profile's LogMode is 0 (log nothing)"}),
    [](const ::testing::TestParamInfo<LogLineRow>& p) { return p.param.rowName; });

// Two runs of one profile: the second one logs nothing and says why; the first one's log stays
// one run with its rows.
TEST_F(KestovarTest, ASecondRunOfTheSameLogRunsWithoutLogging) {
    std::string profile = temp_ / "web.vtrl";
    WriteFile(profile, kProfile);
    std::string log = temp_ / "Logs/web-log.csv";
    Kestovar first(temp_, {"-run", profile}, Environment());
    // The first run must have written a row before the second one starts, otherwise either of them
    // could get hold of the log.
    ASSERT_TRUE(Eventually([&] { return CountCsvRows(ReadFile(log)) >= 1; })) << first.Stderr();
    Kestovar second(temp_, {"-run", profile}, Environment());
    const std::string problem = "another program is writing " + log + " (it holds the file's lock)";
    ASSERT_TRUE(Eventually([&] { return second.Stdout().find("Logging is off: " + problem + "\n") != std::string::npos; }))
        << second.Stdout() << second.Stderr();
    EXPECT_EQ(second.Stderr(), "kestovar: logging is off: " + problem + "\n");
    // Two more rows than at this moment prove that the first run goes on logging after the second
    // was turned away.
    const int rows = CountCsvRows(ReadFile(log));
    ASSERT_TRUE(Eventually([&] { return CountCsvRows(ReadFile(log)) >= rows + 2; }));
    second.Signal(SIGINT);
    first.Signal(SIGINT);
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_EQ(first.Wait(), 0);
    const std::string text = ReadFile(log);
    const std::size_t section = text.find("\nStarted on ");
    ASSERT_NE(section, std::string::npos) << text;
    // The search resumes one character past the first match, so it can find only a second heading,
    // which would mean that another run had written into this log.
    EXPECT_EQ(text.find("\nStarted on ", section + 1), std::string::npos) << "one run section: " << text;
    EXPECT_FALSE(Exists(temp_ / "Logs/web-log-bkup.csv"));
}

// A state folder others may write to is made ours alone, and the user is told.
TEST_F(KestovarTest, AWorldWritableStateFolderIsChangedAndSaysSo) {
    const std::string folder = temp_ / "state/vantrel";
    ASSERT_EQ(::mkdir((temp_ / "state").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    // mkdir applies the umask, which would commonly turn 0777 into 0755; chmod sets the bits
    // exactly.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    Kestovar run(temp_, {"-run"}, Environment());
    ASSERT_TRUE(Eventually([&] { return Exists(DefaultLog()); }));
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_EQ(run.Stderr(), "kestovar: the folder " + folder + " could be written by others (mode 0777); its mode is now 0755\n");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask keeps the permission bits together with the set-id and sticky bits and drops the
    // file type, which stat returns in the same field.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

struct FallbackRow {
    const char* rowName;
    std::vector<std::string> arguments;
    // The text "<empty file>" is a mark for a file that the test creates, as its path is not known
    // when the rows are built.
    std::string registryProfile;  // "Profile" under the service key, or empty for none
};

class DefaultProfileTest : public KestovarTest, public ::testing::WithParamInterface<FallbackRow> {};

TEST_P(DefaultProfileTest, RunsTheDefaultCounterSetAndLogsInTheStateFolder) {
    const FallbackRow& row = GetParam();
    if (!row.registryProfile.empty()) {
        std::string value = row.registryProfile == "<empty file>" ? temp_ / "empty.vtrl" : row.registryProfile;
        WriteFile(temp_ / "empty.vtrl", "");
        // The service reads its settings from this key of the system registry file. The doubled
        // backslashes become single ones in the file.
        WriteFile(temp_ / "system.ini",
                  "[.DEFAULT\\Software\\Haldorn\\Vantrel\\Service]\nProfile=" + value + "\n");
    }
    Kestovar run(temp_, row.arguments, Environment());
    // The end of a table row shows that the HTML log has gained content and not merely been
    // created.
    ASSERT_TRUE(Eventually([&] { return ReadFile(DefaultLog()).find("</tr>") != std::string::npos; }))
        << run.Stdout() << run.Stderr();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), 0);
    // The four rows expect the same output and an empty standard error, so falling back to the
    // default profile is not announced, even when a named profile was missing or empty.
    EXPECT_EQ(run.Stdout(), std::string(kConsoleStart) + "Logging to " + DefaultLog() + "\nStopping service Vantrel.\n");
    EXPECT_EQ(run.Stderr(), "");

    std::string log = ReadFile(DefaultLog());
    EXPECT_NE(log.find("Vantrel Log: ServiceDefault"), std::string::npos) << log;
    EXPECT_NE(log.find("Started on"), std::string::npos) << log;
    // The program creates both folders itself here. They must belong to the user running the test
    // and be writable by that user alone.
    for (const std::string& folder : {temp_ / "state/vantrel", temp_ / "state/vantrel/Logs"}) {
        struct stat st;
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_uid, ::geteuid()) << folder;
        EXPECT_EQ(st.st_mode & 07777, 0755u) << folder;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, DefaultProfileTest,
    ::testing::Values(FallbackRow{"NoRegistryValueNoArgument", {"-run"}, ""},
                      FallbackRow{"MissingProfileArgument", {"-run", "/nonexistent/web.vtrl"}, ""},
                      FallbackRow{"MissingRegistryProfile", {"-run"}, "/nonexistent/registry.vtrl"},
                      FallbackRow{"EmptyRegistryProfile", {"-run"}, "<empty file>"}),
    [](const ::testing::TestParamInfo<FallbackRow>& p) { return p.param.rowName; });

TEST_F(KestovarTest, TheRegistryNamesTheServicesProfile) {
    std::string profile = temp_ / "fromregistry.vtrl";
    WriteFile(profile, kProfile);
    WriteFile(temp_ / "system.ini", "[.DEFAULT\\Software\\Haldorn\\Vantrel\\Service]\nProfile=" + profile + "\n");
    std::string log = temp_ / "Logs/fromregistry-log.csv";
    // With no profile after -run, the one named in the registry applies, and the log appears
    // beside that profile.
    Kestovar run(temp_, {"-run"}, Environment());
    ASSERT_TRUE(Eventually([&] { return CountCsvRows(ReadFile(log)) >= 1; })) << run.Stderr();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_FALSE(Exists(DefaultLog()));
}

TEST_F(KestovarTest, AsAServiceItReportsStartReadyAndStopping) {
    // Bound before the program starts, so that its first notification already has a receiver.
    DatagramListener manager(temp_ / "notify");
    Kestovar run(temp_, {}, ServiceEnvironment(manager));

    std::vector<std::string> messages;
    std::string message;
    // Collects the messages up to and including the ready one; the loop also ends when no further
    // message can be received.
    while (manager.Receive(&message)) {
        messages.push_back(message);
        if (message.rfind("READY=1", 0) == 0) break;
    }
    ASSERT_FALSE(messages.empty());
    ASSERT_EQ(messages.back(), "READY=1\nSTATUS=Running");
    // Two progress messages at least, followed by the ready message.
    ASSERT_GE(messages.size(), 3u);
    // Leaves out the last entry, which is the ready message. Check points count from 1, so entry 0
    // must say check point 1. The timeout is in microseconds: each step asks systemd for 3 seconds
    // more.
    for (std::size_t i = 0; i + 1 < messages.size(); ++i) {
        EXPECT_EQ(messages[i], "STATUS=Starting (check point " + std::to_string(i + 1) +
                                   ")\nEXTEND_TIMEOUT_USEC=3000000");
    }

    run.Signal(SIGTERM);
    ASSERT_TRUE(manager.Receive(&message)) << run.Stderr();
    // Compared up to the check point number, which is left open. The message after it must already
    // be the final one.
    EXPECT_EQ(message.rfind("STOPPING=1\nSTATUS=Stopping (check point ", 0), 0u) << message;
    ASSERT_TRUE(manager.Receive(&message));
    EXPECT_EQ(message, "STATUS=Stopped");
    EXPECT_EQ(run.Wait(), 0);

    // The journal keeps what a service prints: only errors and states belong there.
    EXPECT_EQ(run.Stdout(), "");
    // The folder given in STATE_DIRECTORY takes the log, although XDG_STATE_HOME is set as well.
    EXPECT_TRUE(Exists(temp_ / "service-state/Logs/ServiceDefault-log.html"));
    EXPECT_FALSE(Exists(DefaultLog()));
}

// Neither may hold the program up: the FIFO has no writer and /dev/zero never ends. Each is no
// profile, so the default one runs, and Control-C ends it.
struct NotAProfileRow {
    const char* rowName;
    bool fifo;  // a FIFO in the test's folder, else /dev/zero
};

class NotAProfileTest : public KestovarTest, public ::testing::WithParamInterface<NotAProfileRow> {
protected:
    // Call it once in a test: for the FIFO row it creates the file, and a second mkfifo on the
    // same path would fail.
    std::string Profile() {
        if (!GetParam().fifo) return "/dev/zero";
        std::string fifo = temp_ / "fifo.vtrl";
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // be used in a function that returns a string.
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        return fifo;
    }
};

TEST_P(NotAProfileTest, InAConsoleTheDefaultProfileRunsAndControlCEndsIt) {
    Kestovar run(temp_, {"-run", Profile()}, Environment());
    ASSERT_TRUE(Eventually([&] { return ReadFile(DefaultLog()).find("</tr>") != std::string::npos; }))
        << run.Stdout() << run.Stderr();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), 0);
}

TEST_P(NotAProfileTest, AsAServiceTheFirstStopEndsIt) {
    // A service is started without arguments, so the profile has to come from the registry.
    WriteFile(temp_ / "system.ini", "[.DEFAULT\\Software\\Haldorn\\Vantrel\\Service]\nProfile=" + Profile() + "\n");
    DatagramListener manager(temp_ / "notify");
    Kestovar run(temp_, {}, ServiceEnvironment(manager));
    std::string message;
    ASSERT_TRUE(ReceiveReady(manager, &message)) << message << run.Stderr();
    // One request has to be enough, as Wait sets no time limit of its own.
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, NotAProfileTest,
                         ::testing::Values(NotAProfileRow{"Fifo", true}, NotAProfileRow{"DevZero", false}),
                         [](const ::testing::TestParamInfo<NotAProfileRow>& p) { return p.param.rowName; });

// The service manager may repeat its SIGTERM while the service stops; the exit code must survive.
TEST_F(KestovarTest, StopSignalsThatKeepComingDoNotReplaceTheExitCode) {
    DatagramListener manager(temp_ / "notify");
    Kestovar run(temp_, {}, ServiceEnvironment(manager));
    std::string message;
    ASSERT_TRUE(ReceiveReady(manager, &message)) << message << run.Stderr();
    // Until it has gone, bounded in count and time.
    int status = 0;
    pid_t ended = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Ends when the process has been reaped, after 200000 signals or after 30 seconds. No signal
    // follows the reaping, so the process number still belongs to the program at each send.
    for (int sent = 0; sent < 200000 && ended == 0 && std::chrono::steady_clock::now() < deadline; ++sent) {
        run.Signal(SIGTERM);
        // Each is answered with STOPPING=1; read them as the manager would, or the program waits
        // for room on the socket.
        while (manager.HasPending()) manager.Receive(&message, 0);
        // WNOHANG makes this a poll: it returns 0 while the program runs and its process number
        // once it has ended, which also reaps it.
        ended = ::waitpid(run.Pid(), &status, WNOHANG);
    }
    ASSERT_EQ(ended, run.Pid()) << "still running after 30 s of stop requests";
    // The process was reaped above without Wait, so the destructor must be told not to kill or
    // wait for it.
    run.Forget();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

struct HelpRow {
    const char* rowName;
    const char* option;
};

class HelpTest : public KestovarTest, public ::testing::WithParamInterface<HelpRow> {};

TEST_P(HelpTest, PrintsTheUsageAndSucceeds) {
    // Bound so that an entry sent to the system log would be noticed; the check at the end expects
    // none.
    DatagramListener syslog(temp_ / "syslog");
    Kestovar run(temp_, {GetParam().option}, Environment());
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_EQ(run.Stdout(), kUsage);
    EXPECT_EQ(run.Stderr(), "");
    EXPECT_FALSE(syslog.HasPending());
}

INSTANTIATE_TEST_SUITE_P(Options, HelpTest,
                         ::testing::Values(HelpRow{"DoubleDashHelp", "--help"}, HelpRow{"DashH", "-h"},
                                           HelpRow{"DashQuestionMark", "-?"}),
                         [](const ::testing::TestParamInfo<HelpRow>& p) { return p.param.rowName; });

TEST_F(KestovarTest, OutsideSystemdItCannotStartAsAService) {
    DatagramListener syslog(temp_ / "syslog");
    // The environment has no notify socket, so starting as a service must fail. The option is in
    // capitals, while the usage text writes its options in small letters.
    Kestovar run(temp_, {"-START"}, Environment());
    std::string entry;
    ASSERT_TRUE(syslog.Receive(&entry));
    // The error number itself is the exit code, and the same number appears in the log entry.
    EXPECT_EQ(run.Wait(), ENOTCONN);
    // The leading number is the syslog priority, the facility times 8 plus the severity: daemon is
    // 3 and error is 3, so 3 * 8 + 3 = 27. The process number ties the entry to this run.
    std::regex shape("<27>.* Vantrel\\[" + std::to_string(run.Pid()) + "\\]: Vantrel error: " +
                     std::to_string(ENOTCONN) + ": failed to start");
    EXPECT_TRUE(std::regex_match(entry, shape)) << entry;
    EXPECT_EQ(run.Stdout(), kUsage);
}

// Every line a path of the real machine, a tab and an explanation; the paths read as counters.
TEST_F(KestovarTest, ListPrintsThePathsOfOneObjectAndExitsZero) {
    Kestovar run(temp_, {"-list", "memory"}, Environment());
    EXPECT_EQ(run.Wait(), 0) << run.Stderr();
    const std::string out = run.Stdout();
    // The object was asked for in small letters and is listed under its own spelling, so case does
    // not matter in the argument.
    EXPECT_NE(out.find("\\Memory\\% Committed Bytes In Use\t"), std::string::npos) << out;
    std::size_t lines = 0;
    // Moves from line end to line end and counts in the loop header. A last line without a line
    // end fails the assertion, so the output has to be made of complete lines.
    for (std::size_t at = 0; at < out.size(); ++lines) {
        const std::size_t end = out.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = out.substr(at, end - at);
        EXPECT_EQ(line.rfind("\\Memory\\", 0), 0u) << line;
        EXPECT_NE(line.find('\t'), std::string::npos) << line;
        at = end + 1;
    }
    EXPECT_GT(lines, 1u);
    EXPECT_EQ(run.Stderr(), "");
}

TEST_F(KestovarTest, ListOfAnUnknownObjectFailsWithAMessage) {
    Kestovar run(temp_, {"-list", "Nothing Here"}, Environment());
    EXPECT_EQ(run.Wait(), 1);
    // Standard output stays empty, so a script that reads the list does not take the message for a
    // path.
    EXPECT_EQ(run.Stdout(), "");
    EXPECT_EQ(run.Stderr(),
              "kestovar: this machine has no object \"Nothing Here\"; \"kestovar -list\" shows them all\n");
}

TEST_F(KestovarTest, ADamagedSettingsFileIsNamedOnStandardError) {
    // The section heading has no closing bracket, which is the damage the program has to report.
    WriteFile(temp_ / "system.ini", "[.DEFAULT\\Software\nProfile=x\n");
    Kestovar run(temp_, {"-run"}, Environment());
    ASSERT_TRUE(Eventually([&] { return Exists(DefaultLog()); }));
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_NE(run.Stderr().find("kestovar: the settings file " + (temp_ / "system.ini") + " is damaged"),
              std::string::npos)
        << run.Stderr();
    // The damaged file must still hold what the test wrote, so the program has not rewritten it.
    EXPECT_EQ(ReadFile(temp_ / "system.ini"), "[.DEFAULT\\Software\nProfile=x\n");
}

TEST_F(KestovarTest, InstallsAndRemovesItsUnit) {
    std::string units = temp_ / "units";
    ASSERT_EQ(::mkdir(units.c_str(), 0755), 0);
    std::string stub = temp_ / "systemctl";
    // The stub adds its arguments to a file as one line for each call. To is-active it answers
    // "inactive" with status 3, as systemctl does for a stopped unit; other commands succeed.
    WriteFile(stub, "#!/bin/sh\necho \"$*\" >> \"" + (temp_ / "calls") +
                        "\"\n[ \"$1\" = is-active ] && { echo inactive; exit 3; }\nexit 0\n");
    ASSERT_EQ(::chmod(stub.c_str(), 0755), 0);
    std::vector<std::string> environment = Environment();
    // These two settings send the unit file and the systemctl calls to the test's folder instead
    // of the machine's own service manager.
    environment.push_back("VANTREL_UNIT_DIR=" + units);
    environment.push_back("VANTREL_SYSTEMCTL=" + stub);

    Kestovar install(temp_, {"-install"}, environment);
    EXPECT_EQ(install.Wait(), 0);
    EXPECT_EQ(install.Stdout(), "Service Vantrel has been installed.\n");
    char real[4096];
    // The unit must hold the path with symbolic links resolved, so the expected path is resolved
    // the same way; the build folder may itself be reached through a link.
    ASSERT_NE(::realpath(kProgram.c_str(), real), nullptr);
    std::string unit = ReadFile(units + "/Vantrel.service");
    EXPECT_NE(unit.find("\nExecStart=\"" + std::string(real) + "\"\n"), std::string::npos) << unit;

    // A slash and a capital letter are accepted as well as the spelling in the usage text.
    Kestovar remove(temp_, {"/Remove"}, environment);
    EXPECT_EQ(remove.Wait(), 0);
    EXPECT_EQ(remove.Stdout(), "Service Vantrel removed.\n");
    EXPECT_FALSE(Exists(units + "/Vantrel.service"));
    // Installing causes the first reload. Removing asks whether the unit is active and then
    // reloads; as the stub says it is inactive, no stop command is expected in between.
    EXPECT_EQ(ReadFile(temp_ / "calls"), "daemon-reload\nis-active Vantrel.service\ndaemon-reload\n");
}


// One "machine": a kestovar of its own, with its own settings, serving on one loopback address.
class RemoteMachine {
public:
    // Starts a program that serves its counters, then waits until it prints its address. log_ is
    // built from folder_, so folder_ must stay declared first.
    RemoteMachine(const TempFolder& temp, const std::string& name, const std::string& address)
        : folder_(temp / name), log_(folder_ + "/Logs/" + name + "-log.csv") {
        // The machine's folder does not exist yet, and it must before the files are written into
        // it.
        MakeParent(folder_ + "/system.ini");
        // Port 0 lets the system choose a free one, so parallel test runs do not collide; the real
        // port is then read from the program's output.
        WriteFile(folder_ + "/system.ini",
                  "[.DEFAULT\\Software\\Haldorn\\Vantrel\\Service]\nListen=" + address + ":0\n");
        WriteFile(folder_ + "/" + name + ".vtrl", kProfile);
        run_ = std::make_unique<Kestovar>(temp, std::vector<std::string>{"-run", folder_ + "/" + name + ".vtrl"},
                                          Environment());
        static const std::regex serving("Serving counters at http://([0-9.]+:[0-9]+)/metrics");
        std::smatch match;
        // The result is not used: when no address appears in time, machine_ stays empty and the
        // test asserts that it is not.
        Eventually(
            [&] {
            const std::string out = run_->Stdout();
                // The match refers to characters in out, so the address is copied before out goes
                // away. The comma expression makes the copy part of the condition, and its value
                // is true.
                return std::regex_search(out, match, serving) && (machine_ = match[1], true);
            },
            std::chrono::seconds(10));
    }
    ~RemoteMachine() {
        // Stops the program in the orderly way; after Wait, the destructor of Kestovar has nothing
        // left to do.
        run_->Signal(SIGINT);
        run_->Wait();
    }
    // Like the fixture's environment but below this machine's own folder, so two machines do not
    // share settings or state.
    std::vector<std::string> Environment() const {
        return {"HOME=" + folder_, "XDG_STATE_HOME=" + folder_ + "/state", "XDG_CONFIG_HOME=" + folder_ + "/config",
                "VANTREL_USER_REGISTRY=" + folder_ + "/user.ini", "VANTREL_SYSTEM_REGISTRY=" + folder_ + "/system.ini",
                "VANTREL_SYSLOG_SOCKET=" + folder_ + "/syslog"};
    }
    const std::string& Machine() const { return machine_; }  // "127.0.0.2:PORT"
    std::string Log() const { return ReadFile(log_); }
    Kestovar& Run() { return *run_; }

private:
    std::string folder_;
    std::string log_;
    std::string machine_;
    std::unique_ptr<Kestovar> run_;
};

// The columns of the rows of a CSV log, without date and time.
std::vector<std::vector<std::string>> CsvValues(const std::string& log) {
    // The group holds what follows the date and time: "05/01,10:00:00,12.5,300" gives the cells
    // "12.5" and "300".
    static const std::regex row(R"(^\d\d/\d\d,\d\d:\d\d:\d\d,(.*)$)");
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find('\n', start);
        const std::string line = log.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::smatch match;
        if (std::regex_match(line, match, row)) {
            std::vector<std::string> cells;
            std::string rest = match[1];
            // Each pass takes the text before the first comma and then removes it together with
            // the comma. What remains has no comma and is the last cell, added below even when it
            // is empty.
            for (std::size_t at; (at = rest.find(',')) != std::string::npos; rest.erase(0, at + 1))
                cells.push_back(rest.substr(0, at));
            cells.push_back(rest);
            rows.push_back(cells);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return rows;
}

TEST_F(KestovarTest, LogsCountersOfOtherMachinesAndStopsInTimeWhenOneIsDead) {
    RemoteMachine a(temp_, "alpha", "127.0.0.2");
    RemoteMachine b(temp_, "beta", "127.0.0.3");
    ASSERT_FALSE(a.Machine().empty()) << a.Run().Stdout() << a.Run().Stderr();
    ASSERT_FALSE(b.Machine().empty()) << b.Run().Stdout() << b.Run().Stderr();
    // A server that accepts connections and never answers.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.5", &sa.sin_addr);
    // The port in the zeroed address is 0, so the system assigns a free one, which is read back
    // below.
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    // The kernel completes connections to a listening socket by itself. Nothing here calls accept,
    // so a client gets connected and then waits for an answer in vain.
    ASSERT_EQ(::listen(silent, 8), 0);
    socklen_t length = sizeof sa;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&sa), &length);
    const std::string silentMachine = "127.0.0.5:" + std::to_string(ntohs(sa.sin_port));

    // Builds one axis section of a profile from a name and a counter path.
    auto axis = [](const std::string& name, const std::string& counter) {
        return "BeginAxis\nName=" + name + "\nMinValue=0.000000\nMaxValue=2000.000000\nCriticalValue=1500.000000\n" +
               "Counter=" + counter + "\nEndAxis\n\n";
    };
    const std::string profile = temp_ / "fleet.vtrl";
    // The order of the axes is the order of the columns checked below: Alpha 0, Beta 1, Nobody 2,
    // Silent 3. A path that begins with two backslashes and a machine name reads that machine's
    // counter.
    WriteFile(profile, "Interval=1\nLogMode=1\nLogFormat=1\n\n" +
                           axis("Alpha", "\\\\" + a.Machine() + "\\Objects\\Processes") +
                           axis("Beta", "\\\\" + b.Machine() + "\\Objects\\Processes") +
                           axis("Nobody", "\\\\127.0.0.4:1\\Objects\\Processes") +
                           axis("Silent", "\\\\" + silentMachine + "\\Objects\\Processes"));
    const std::string log = temp_ / "Logs/fleet-log.csv";
    Kestovar run(temp_, {"-run", profile}, Environment());
    ASSERT_TRUE(Eventually([&] { return CountCsvRows(ReadFile(log)) >= 4; })) << run.Stderr();
    // Measures just the stop: a request to the silent server may be under way, and it must not
    // hold the exit up for 5 seconds.
    const auto stopping = std::chrono::steady_clock::now();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
    ::close(silent);

    const auto rows = CsvValues(ReadFile(log));
    // Read after the fleet run has ended, while alpha is still running, so its log covers the time
    // in which its values were fetched.
    const auto alphaRows = CsvValues(a.Log());
    ASSERT_FALSE(alphaRows.empty());
    int seen = 0;
    for (const auto& cells : rows) {
        // One cell for each axis, also for the two machines that give no value.
        ASSERT_EQ(cells.size(), 4u);
        EXPECT_EQ(cells[2], "N/A");
        EXPECT_EQ(cells[3], "N/A");
        // A row without a value from alpha is passed over. Once alpha answers, beta must have
        // answered too.
        if (cells[0] == "N/A") continue;
        ++seen;
        EXPECT_NE(cells[1], "N/A");
        // The remote machine serves its axes' counters from its own samples: each value read is
        // one that machine logged itself.
        bool logged = false;
        // Column 1 in alpha's own log is Processes, the second axis of kProfile and the counter
        // that the fleet profile asks for.
        for (const auto& theirs : alphaRows) logged = logged || (theirs.size() > 1 && theirs[1] == cells[0]);
        EXPECT_TRUE(logged) << cells[0] << " is not in\n" << a.Log();
    }
    // Without this, the test would pass even if no row had held a value from alpha.
    EXPECT_GE(seen, 2);
}

TEST_F(KestovarTest, AnEndpointThatCannotBindIsReportedAndMonitoringGoesOn) {
    // The address lies in a block reserved for documentation, so a machine does not normally have
    // it and the bind must fail.
    WriteFile(temp_ / "system.ini", "[.DEFAULT\\Software\\Haldorn\\Vantrel\\Service]\nListen=192.0.2.1:80\n");
    Kestovar run(temp_, {"-run"}, Environment());
    // The log still gets a table row, which shows that counters are collected without the
    // endpoint.
    ASSERT_TRUE(Eventually([&] { return ReadFile(DefaultLog()).find("</tr>") != std::string::npos; }))
        << run.Stderr();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_NE(run.Stderr().find("kestovar: the endpoint is not started: cannot listen on 192.0.2.1:80"),
              std::string::npos)
        << run.Stderr();
}

// As a service nobody reads the console: the failure goes to the system log, and the service runs.
TEST_F(KestovarTest, AsAServiceAnEndpointWhosePortIsTakenGoesToTheSystemLog) {
    const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.2", &sa.sin_addr);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    // The socket stays open until the end of the test, so the port is taken for the whole run of
    // the service.
    ASSERT_EQ(::listen(taken, 8), 0);
    socklen_t length = sizeof sa;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&sa), &length);
    const std::string address = "127.0.0.2:" + std::to_string(ntohs(sa.sin_port));
    // Names the exact port that is held above, unlike the tests that let the system choose one.
    WriteFile(temp_ / "system.ini", "[.DEFAULT\\Software\\Haldorn\\Vantrel\\Service]\nListen=" + address + "\n");

    DatagramListener syslog(temp_ / "syslog");
    DatagramListener manager(temp_ / "notify");
    Kestovar run(temp_, {}, ServiceEnvironment(manager));
    std::string message;
    // The ready message has to come although the endpoint failed, so the failure does not count as
    // a failed start.
    ASSERT_TRUE(ReceiveReady(manager, &message)) << message << run.Stderr();
    std::string entry;
    ASSERT_TRUE(syslog.Receive(&entry)) << run.Stderr();
    // The same priority, 27, as for a failed start. The pattern pins the words "in use" from the
    // system's error text and leaves the rest of it open.
    const std::regex shape("<27>.* Vantrel\\[" + std::to_string(run.Pid()) +
                           "\\]: the endpoint is not started: cannot listen on " + address + ": .*in use.*");
    EXPECT_TRUE(std::regex_match(entry, shape)) << entry;
    const std::string log = temp_ / "service-state/Logs/ServiceDefault-log.html";
    // A finished table row in the service's log shows that monitoring runs on after the report.
    EXPECT_TRUE(Eventually([&] { return ReadFile(log).find("</tr>") != std::string::npos; })) << run.Stderr();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(), 0);
    ::close(taken);
}

}  // namespace
}  // namespace vantrel
