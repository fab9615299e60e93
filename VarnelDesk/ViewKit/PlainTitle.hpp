#pragma once

#include <QString>

// A button or menu title shown as written. Qt takes a lone "&" in such a title for the mark of a keyboard mnemonic:
// it hides it and reads "Approve & Add Action" to assistive technology as "Approve  Add Action".
inline QString plainTitle(QString text) {
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}
