#include "Pages/Composer/State/WaitEditorState.hpp"

#include <cmath>

WaitEditorState::WaitEditorState(std::optional<SequenceStep> step, qint64 tenths, QObject* parent)
    : QObject(parent), m_id(QUuid::createUuid()), m_tenths(tenths) {
    if (step) {
        m_id = step->id();
        if (const auto* wait = step->wait())
            m_tenths = wait->tenths;
    }
}

QString WaitEditorState::format(qint64 tenths, const QLocale& locale) {
    return locale.toString(static_cast<double>(tenths) / 10.0, 'f', 1);
}

std::optional<qint64> WaitEditorState::parse(const QString& text, const QLocale& locale) {
    // No wait needs grouping, so "1,5" in a locale with a decimal point is not read as 15.
    QLocale reader = locale;
    reader.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double seconds = reader.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0.1 || seconds > 60.0)
        return std::nullopt;
    // std::round rounds halves away from zero.
    return static_cast<qint64>(std::round(seconds * 10.0));
}

void WaitEditorState::commit(const QString& text, const QLocale& locale) {
    if (const auto tenths = parse(text, locale))
        setTenths(*tenths);
    else
        emit changed(); // the field shows the kept value again
}

bool WaitEditorState::canStep(int delta) const {
    const qint64 next = m_tenths + delta;
    return delta != 0 && next >= minimumTenths && next <= maximumTenths;
}

void WaitEditorState::step(int delta) {
    if (canStep(delta))
        setTenths(m_tenths + delta);
}

SequenceStep WaitEditorState::finished() const {
    return SequenceStep::Wait{.id = m_id, .tenths = m_tenths};
}

void WaitEditorState::setTenths(qint64 tenths) {
    m_tenths = tenths;
    emit changed();
}
