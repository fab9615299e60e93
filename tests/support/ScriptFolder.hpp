#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include <signal.h>

// Small shell scripts written into a temporary folder for tests that start real child processes.
class ScriptFolder {
public:
    // An executable file `name` holding "#!/bin/sh" and `body`.
    QString script(const QString& name, const QByteArray& body) {
        const QString path = file(name, "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // A plain file `name` with `contents`.
    QString file(const QString& name, const QByteArray& contents) {
        const QString path = this->path(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        out.write(contents);
        return path;
    }

    QString path(const QString& name) const { return QDir(m_folder.path()).filePath(name); }

    QByteArray read(const QString& name) const {
        QFile in(path(name));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // The process id a script wrote into `name` (with `echo $! > name`), if any.
    std::optional<pid_t> pidIn(const QString& name) const {
        bool ok = false;
        const auto pid = read(name).trimmed().toInt(&ok);
        return ok ? std::optional<pid_t>(pid) : std::nullopt;
    }

private:
    QTemporaryDir m_folder;
};

// True when `pid` has ended (gone, or a zombie waiting for its new parent) within `patience`.
inline bool processEnds(pid_t pid, std::chrono::milliseconds patience = std::chrono::milliseconds(1000)) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        const auto close = line.lastIndexOf(')');
        if (close >= 0 && line.size() > close + 2 && (line[close + 2] == 'Z' || line[close + 2] == 'X'))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
