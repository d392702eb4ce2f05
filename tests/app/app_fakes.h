/*
 * Lets tests run the program's questions and dialogs without a user. A test fills the public
 * answer fields before the call and reads afterwards what was asked, since each fake records its
 * arguments and returns at once. FakeDialogs appends to a vector it is given; handing it the
 * events of a FakeInteraction puts messages and dialogs into one sequence whose order can be
 * checked. TemporaryHome changes the environment of the whole process, so it has to exist before
 * the tested code looks up its folders.
 */
#pragma once
// Answers for everything that would wait for the user, and a temporary home for every test: the
// settings store, the XDG folders and HOME all point into a fresh folder.
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/interaction.h"
#include "tests/support/environment.h"

namespace vantrel::app::testing {

// The variables still name the folder after QTemporaryDir has deleted it, so code that needs a
// home must run while this object lives.
class TemporaryHome {
public:
    TemporaryHome() {
        const QString root = dir_.path();
        test_support::PointSettingsInto(root.toStdString());
        Set("HOME", root + "/home");
        Set("XDG_RUNTIME_DIR", root + "/runtime");
        for (const char* sub : {"home", "config", "data", "state", "runtime"}) QDir(root).mkpath(sub);
    }
    QString Path(const QString& relative = {}) const {
        return relative.isEmpty() ? dir_.path() : dir_.path() + '/' + relative;
    }
    // Where new profiles are made.
    QString ProfileFolder() const { return dir_.path() + "/data/vantrel/"; }

private:
    // setenv copies the text, so the temporary byte array may end with the statement; the last
    // argument replaces a value already set.
    static void Set(const char* name, const QString& value) { ::setenv(name, value.toLocal8Bit().constData(), 1); }
    QTemporaryDir dir_;
};

class FakeInteraction : public Interaction {
public:
    void ShowMessage(const QString& text) override {
        messages.push_back(text);
        events.push_back("message");
    }
    Answer AskYesNoCancel(const QString& text) override {
        questions.push_back(text);
        // A question without a queued answer gets No instead of blocking, and it is still recorded
        // above.
        if (answers.empty()) return Answer::No;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    QString ChooseOpenPath(QWidget*, const QString&) override { return openPath; }
    QString ChooseLogPath(QWidget*, const QString& folder) override {
        logFolder = folder;
        return logPath;
    }
    QString ChooseSavePath(QWidget*, const QString& proposed) override {
        proposedSavePath = proposed;
        return savePath;
    }
    std::optional<Color> ChooseColor(QWidget*, Color initial, const std::vector<Color>& custom) override {
        colorInitial = initial;
        colorCustom = custom;
        return color;
    }
    bool OpenUrl(const QUrl& url) override {
        urls.push_back(url);
        return openUrlResult;
    }

    std::vector<QString> messages;
    std::vector<QString> questions;
    std::deque<Answer> answers;
    QString openPath;
    QString logPath;
    QString logFolder;
    QString savePath;
    QString proposedSavePath;
    std::optional<Color> color;
    Color colorInitial = ColorNone;
    std::vector<Color> colorCustom;
    std::vector<QUrl> urls;
    bool openUrlResult = true;
    std::vector<std::string> events;
};

class FakeDialogs : public DialogRunner {
public:
    explicit FakeDialogs(std::vector<std::string>& events) : events_(events) {}
    void ShowAbout(QWidget*) override { events_.push_back("about"); }
    int Run(Dialog dialog, DialogHost& host, QWidget* parent) override {
        runs.push_back(dialog);
        events_.push_back(dialog == Dialog::Wizard ? "wizard" : "dialog");
        // A null parent counts as not visible; a later wizard run overwrites the result.
        if (dialog == Dialog::Wizard) wizardParentVisible = parent && parent->window()->isVisible();
        return onRun ? onRun(dialog, host) : 1;
    }

    std::vector<Dialog> runs;
    bool wizardParentVisible = false;
    std::function<int(Dialog, DialogHost&)> onRun;

private:
    // Held by reference, so the vector must outlive this object.
    std::vector<std::string>& events_;
};

}  // namespace vantrel::app::testing
