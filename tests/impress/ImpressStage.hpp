#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

class ImpressPresenter;

// One real LibreOffice for the whole test run: a temporary HOME, a pipe name of its own, a profile whose first start
// is already done (no dialog or infobar stands in front of the document), a session bus of its own and the suite's
// X server. It is started as a user starts it (no acceptor); what it shows is read over a UNO connection of the
// fixture script's own, never through the program under test.
class ImpressStage {
public:
    // Why the real-Impress tests cannot run here, if they cannot; `needsX` for an office drawing on X11.
    static std::optional<QString> missing(bool needsX = true);

    // `vclPlugin` is the office's toolkit: "gen" draws on X11 itself; "gtk3" is a desktop's default, native on
    // Wayland where the session is one. Without `ownBus` the office joins this process's session bus.
    explicit ImpressStage(QByteArray vclPlugin = "gen", bool ownBus = true);
    ~ImpressStage();
    ImpressStage(const ImpressStage&) = delete;
    ImpressStage& operator=(const ImpressStage&) = delete;

    // Prepares HOME, the profile and the bus; false with the reason in error() when that fails.
    bool prepare();
    const QString& error() const { return m_error; }

    // The pipe the program under test uses, and the arguments that make soffice use the stage's profile.
    QString pipeName() const { return m_pipe; }
    QStringList profileArguments() const;
    QString socketPath() const;
    QString profileFolder() const { return m_folder.filePath(QStringLiteral("profile")); }

    // Starts LibreOffice as a user does (no acceptor), opening `document`, and waits until it runs.
    bool startOffice(const QString& document);
    // Starts LibreOffice as a user does with the deck at `path` and waits until `presenter` reaches it (its first cue
    // asks the running office once to accept over the pipe) and the deck is open; on failure says what was seen.
    ::testing::AssertionResult openDeck(const QString& path, ImpressPresenter& presenter);
    // Ends every LibreOffice of the stage.
    void quitOffice();
    // The process ids of the stage's soffice.bin processes.
    QList<qint64> officeProcesses() const;
    // Whether the stage's office listens on its single-instance pipe, where a second start hands it its arguments:
    // from early in its start on, long before it takes them.
    bool officeListensForSecondStarts() const;

    // A deck of `slides` slides (slide 4 hidden, slide 3 with two on-click effects) written to `name` in the stage
    // folder.
    QString deck(const QString& name, int slides = 6);
    // A copy of the six-slide deck that opens only with a password, made by the running office.
    QString protectedDeck(const QString& name);

    // What LibreOffice shows now: one object per open presentation (url, presenting, editorSlide, showSlide).
    QJsonArray state();
    // The only presentation with this file name, or an empty object.
    QJsonObject document(const QString& fileName);
    void closeDocuments();
    // Follows the shows of the deck `fileName` (open or opened later) over the fixture's own connection, from when
    // it returns until shows() is asked; null when the watcher did not start.
    std::unique_ptr<QProcess> watchShows(const QString& fileName);
    // What the watched deck's shows did: starts and ends seen, and the events its shows' listeners heard, in order.
    static QJsonObject shows(QProcess& watcher);

    // Whether any process of the user listens on a TCP port.
    static bool anyTcpListener(qint64 pid);

private:
    bool writeProfile();
    QString fixture(const QStringList& arguments);

    QTemporaryDir m_folder;
    QString m_pipe;
    QByteArray m_vclPlugin;
    bool m_ownBus = true;
    QString m_error;
    QProcess m_bus;
};
