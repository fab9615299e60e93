#pragma once

#include <QPushButton>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

// Copies a text to the clipboard. After a copy the clipboard took, it reads "Copied" with a checkmark for 1.25 s
// from the last click, then shows its title again. Disabled when there is nothing to copy.
class CopyButton final : public QPushButton {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds receiptDuration{1250};

    // A button for a fixed text; disabled when the text is empty.
    CopyButton(const QString& title, const QString& value, QWidget* parent = nullptr);
    // A button whose text is read at the click.
    CopyButton(const QString& title, std::function<QString()> contents, bool enabled, QWidget* parent = nullptr);

    void setValue(const QString& value);
    bool hasReceipt() const { return m_receipt.has_value(); }
    // The accessible name shown while copied, and before ("Copied OSC address" / "Copy OSC address").
    void setAccessibleNames(const QString& idle, const QString& copied);

protected:
    void changeEvent(QEvent* event) override;

private:
    void copy();
    void refresh();

    QString m_title;
    std::function<QString()> m_contents;
    std::optional<QUuid> m_receipt;
    QTimer m_reset;
    QString m_idleName;
    QString m_copiedName;
};
