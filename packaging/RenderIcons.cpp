// Renders the brand artwork, exactly as the windows draw it, into the PNG icons the desktop is given:
// <root>/<N>x<N>/apps/<id>.png for every size N named.
#include "ViewKit/ProductBrand.hpp"

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: render-icons <root> <icon id> <size>...\n", stderr);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString id = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        bool ok = false;
        const int size = QByteArray(argv[i]).toInt(&ok);
        if (!ok || size <= 0) {
            std::fprintf(stderr, "render-icons: %s is no icon size.\n", argv[i]);
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        const QString file = folder + u'/' + id + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !ProductBrand::artworkImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "render-icons: could not write %s.\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
