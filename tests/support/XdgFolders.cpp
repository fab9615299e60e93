/*
 * Points the two XDG data variables at folders inside a temporary one for as long as the fixture
 * lives, then puts back what the process had. The static helper writes desktop entries into either
 * folder for the code under test to find.
 */
#include "support/XdgFolders.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// An unset variable and an empty one both read as an empty array, so the two flags record which it
// was and the destructor can unset or restore accordingly.
XdgFolders::XdgFolders()
    : m_dataHome(qgetenv("XDG_DATA_HOME")), m_dataDirs(qgetenv("XDG_DATA_DIRS")),
      m_hadDataHome(qEnvironmentVariableIsSet("XDG_DATA_HOME")),
      m_hadDataDirs(qEnvironmentVariableIsSet("XDG_DATA_DIRS")) {
    home = root.filePath("home/applications");
    system = root.filePath("system/applications");
    QDir().mkpath(home);
    QDir().mkpath(system);
    qputenv("XDG_DATA_HOME", root.filePath("home").toUtf8());
    qputenv("XDG_DATA_DIRS", root.filePath("system").toUtf8());
}

XdgFolders::~XdgFolders() {
    if (m_hadDataHome)
        qputenv("XDG_DATA_HOME", m_dataHome);
    else
        qunsetenv("XDG_DATA_HOME");
    if (m_hadDataDirs)
        qputenv("XDG_DATA_DIRS", m_dataDirs);
    else
        qunsetenv("XDG_DATA_DIRS");
}

QString XdgFolders::entry(const QString& folder, const QString& relative, const QByteArray& keys) {
    const QString path = folder + '/' + relative + ".desktop";
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    file.write("[Desktop Entry]\n" + keys);
    return path;
}
