#include "Shell/CommandLine.hpp"

#include "ViewKit/State/VarnelRelease.hpp"

namespace CommandLine {

std::optional<QString> immediateAnswer(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == u"--")
            break;
        if (argument == u"-h" || argument == u"--help" || argument == u"-?")
            return help();
        if (argument == u"-v" || argument == u"--version")
            return version();
    }
    return std::nullopt;
}

QString help() {
    return QStringLiteral("Usage: quorvel [OPTION]...\n"
                          "Runs the actions mapped to the OSC cues a show-control program sends to this computer.\n"
                          "Quorvel lives in the tray; starting it again while it runs brings its window forward.\n"
                          "\n"
                          "  -h, --help     show this help and exit\n"
                          "  -v, --version  show the version and exit\n"
                          "\n"
                          "Qt's own options, such as -platform wayland, are accepted too.\n"
                          "See quorvel(1) for more.\n");
}

QString version() {
    return QStringLiteral("Quorvel %1 (build %2)\n").arg(VarnelRelease::version(), VarnelRelease::build());
}

} // namespace CommandLine
