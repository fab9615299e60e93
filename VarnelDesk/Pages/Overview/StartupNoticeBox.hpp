#pragma once

class QMessageBox;
class QWidget;
struct StartupNotice;

// Opens the message about what of the stored show was not loaded over `parent` ("startupNotice"): window-modal, plain
// text, and said to a screen reader, which a message opened before anything has the focus would not hear otherwise.
QMessageBox* openStartupNotice(const StartupNotice& notice, QWidget* parent);
