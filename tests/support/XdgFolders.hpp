#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The user's and the system's XDG application folders in a temporary folder, for the length of one test.
class XdgFolders : public ::testing::Test {
protected:
    XdgFolders();
    ~XdgFolders() override;

    // Writes `relative`.desktop below `folder` with a [Desktop Entry] group holding `keys`; answers its path.
    static QString entry(const QString& folder, const QString& relative, const QByteArray& keys);

    QTemporaryDir root;
    QString home;   // XDG_DATA_HOME/applications
    QString system; // the only folder of XDG_DATA_DIRS, /applications

private:
    QByteArray m_dataHome, m_dataDirs;
    bool m_hadDataHome, m_hadDataDirs;
};
