#pragma once

#include "VarnelCore/LocalAction.hpp"

#include <QDialog>

// Shows a generated script exactly as it will run and asks for its approval, for one test or for saving. The text
// is plain: nothing in a script can hide part of it. Window-modal, deleted on close; accepted means approved.
class GeneratedScriptSheet : public QDialog {
    Q_OBJECT

public:
    GeneratedScriptSheet(const LocalAction& action, bool test, QWidget* parent);
};
