#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What `quorvel` answers on the terminal by itself, before it needs a display: --help and --version.
namespace CommandLine {

// The text for the first of -h, --help, -?, -v or --version among the arguments after the program's name; nothing
// when none is there, and the program starts as usual (Qt reads its own options then).
std::optional<QString> immediateAnswer(const QStringList& arguments);

QString help();
QString version();

} // namespace CommandLine
