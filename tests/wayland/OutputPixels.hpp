#pragma once

#include <QImage>
#include <QString>

#include <variant>

// What a wlroots compositor shows on one output, copied through its screencopy protocol: the image, or why none.
// Connects to the compositor named by WAYLAND_DISPLAY under XDG_RUNTIME_DIR; the output is named as the compositor
// names it ("HEADLESS-2"). Blocks until the copy is done.
std::variant<QImage, QString> copyOutput(const QString& outputName);
