/*
 * Switches the process to a locale with a decimal comma and undoes the switch at the end. The
 * constructor first tries a list of installed locales; if none fits, it has localedef compile one
 * into a temporary folder and points LOCPATH there. The compiled result, or the reason it failed,
 * is shared by later objects in the process. Locale and LOCPATH belong to the whole process, so
 * objects must not overlap in time.
 */
#include "tests/support/comma_locale.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/support/temp_folder.h"

// POSIX leaves this declaration to the program. It must stand outside the namespace to name the C
// library's variable.
extern char** environ;

namespace vantrel::test_support {
namespace {

constexpr const char* kBuiltName = "de_DE.UTF-8";

// A locale may load and still write a point, so the separator itself is checked. On failure the
// locale goes back to "C", leaving no trace of the rejected name.
bool UseIfComma(const char* name) {
    if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') return true;
    std::setlocale(LC_ALL, "C");
    return false;
}

// The folder that holds the compiled locale, for the rest of the process, or why it could not be
// made. Compiling takes a second or two, so it is done once.
struct BuiltLocale {
    std::unique_ptr<TempFolder> folder;
    // Empty when the locale was compiled.
    std::string why;
};

BuiltLocale Build() {
    BuiltLocale built;
    built.folder = std::make_unique<TempFolder>("vantrel-locale");
    const std::string target = *built.folder / kBuiltName;
    const std::string output = *built.folder / "localedef.out";
    std::vector<std::string> args = {"localedef", "--no-archive", "-i", "de_DE", "-f", "UTF-8", target};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until the spawn.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in order, so this must follow the opening of descriptor 1 for errors to
    // reach the same file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // Returns the error number itself and does not report through errno, hence strerror(rc) below.
    const int rc = posix_spawnp(&pid, "localedef", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        built.why = std::string("cannot start localedef: ") + std::strerror(rc);
        return built;
    }
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // localedef also exits with 1 after mere warnings, so whether the locale loads decides.
    if (!Exists(target + "/LC_NUMERIC")) {
        std::string said = ReadFile(output);
        while (!said.empty() && said.back() == '\n') said.pop_back();
        built.why = "localedef could not compile " + std::string(kBuiltName) +
                    (WIFEXITED(status) ? " (exit status " + std::to_string(WEXITSTATUS(status)) + ")"
                                       : std::string(" (killed by a signal)")) +
                    (said.empty() ? std::string() : ": " + said) +
                    " (the locales package has the sources it needs)";
    }
    return built;
}

const BuiltLocale& BuiltOnce() {
    static const BuiltLocale built = Build();
    return built;
}

}  // namespace

CommaDecimalLocale::CommaDecimalLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "nl_NL.UTF-8", "ru_RU.UTF-8"}) {
        if (UseIfComma(name)) {
            name_ = name;
            return;
        }
    }
    const BuiltLocale& built = BuiltOnce();
    if (!built.why.empty()) {
        reason_ = "no locale with a decimal comma is installed, and " + built.why;
        return;
    }
    // glibc reads LOCPATH on every setlocale and newlocale, so setting it now is enough.
    if (const char* old = std::getenv("LOCPATH")) previousLocpath_ = old;
    ::setenv("LOCPATH", built.folder->Path().c_str(), 1);
    // Noted before the locale is tried, so the destructor restores LOCPATH even if loading fails.
    setLocpath_ = true;
    if (UseIfComma(kBuiltName)) {
        name_ = kBuiltName;
        return;
    }
    reason_ = "no locale with a decimal comma is installed, and the one compiled into " + built.folder->Path() +
              " does not load";
}

CommaDecimalLocale::~CommaDecimalLocale() {
    std::setlocale(LC_ALL, "C");
    if (!setLocpath_) return;
    // The optional tells a LOCPATH that was set but empty from one that was not set.
    if (previousLocpath_) ::setenv("LOCPATH", previousLocpath_->c_str(), 1);
    else ::unsetenv("LOCPATH");
}

}  // namespace vantrel::test_support
