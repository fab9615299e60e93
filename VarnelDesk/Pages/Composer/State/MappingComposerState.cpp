#include "Pages/Composer/State/MappingComposerState.hpp"

#include "Engine/VarnelModel.hpp"

#include "VarnelCore/Mappings.hpp"

#include <algorithm>

namespace {

// The names the composer falls back on when an application is not installed.
std::optional<QString> knownAppName(const QString& bundleID) {
    if (bundleID == QStringLiteral("com.spotify.client"))
        return QStringLiteral("Spotify");
    if (bundleID == presenterApplicationID)
        return QStringLiteral("LibreOffice Impress");
    if (bundleID == QStringLiteral("com.apple.shortcuts"))
        return QStringLiteral("Apple Shortcuts");
    return std::nullopt;
}

qsizetype indexOf(const SequenceMapping& mapping, const QUuid& stepID) {
    const auto found = std::find_if(mapping.steps.cbegin(), mapping.steps.cend(),
                                    [&stepID](const SequenceStep& step) { return step.id() == stepID; });
    return found == mapping.steps.cend() ? -1 : std::distance(mapping.steps.cbegin(), found);
}

} // namespace

MappingComposerState::MappingComposerState(VarnelModel& model, Inputs inputs, QObject* parent)
    : QObject(parent), m_model(model), m_inputs(std::move(inputs)) {
    if (!m_inputs.resolve)
        m_inputs.resolve = [](const QString& bundleID) { return AppDiscovery::resolve(bundleID); };
}

QString MappingComposerState::uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

void MappingComposerState::setUp() {
    if (m_setUp)
        return;
    m_setUp = true;
    if (m_inputs.initial) {
        const auto loaded = m_inputs.initial->sequenceDraft();
        m_draft = loaded;
        m_draft.address = QString();
        setAddress(loaded.address);
    } else {
        const QString base = m_inputs.creatingSequence
                                 ? sequenceBase
                                 : MappingAddressSuggestion::base(preferredAppName(), QStringLiteral("action"),
                                                                  std::nullopt, m_inputs.preferredBundleID);
        setAddress(m_model.suggestedAddress(base));
        if (!m_inputs.creatingSequence && m_inputs.preferredBundleID)
            addStep(false);
    }
    m_opened = m_draft;
    emit changed();
}

bool MappingComposerState::hasUnsavedWork() const {
    return m_setUp && !m_saved && m_draft != m_opened;
}

QString MappingComposerState::heading() const {
    if (m_inputs.initial)
        return QStringLiteral("Edit Mapping");
    return m_inputs.creatingSequence ? QStringLiteral("New Sequence") : QStringLiteral("New Mapping");
}

std::optional<QString> MappingComposerState::preferredAppName() const {
    if (!m_inputs.preferredBundleID)
        return std::nullopt;
    const QString& bundleID = *m_inputs.preferredBundleID;
    if (const auto app = m_inputs.resolve(bundleID))
        return app->name;
    if (const auto known = knownAppName(bundleID))
        return known;
    const auto parts = bundleID.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? bundleID : parts.last();
}

bool MappingComposerState::canSuggestAddress(const std::optional<SequenceStep>& replacing) const {
    if (m_inputs.initial || m_inputs.creatingSequence || m_addressDraft.manuallyEdited)
        return false;
    if (m_draft.steps.isEmpty())
        return true;
    return replacing && replacing->id() == m_draft.steps.front().id();
}

bool MappingComposerState::canMove(const QUuid& stepID, int offset) const {
    const auto index = indexOf(m_draft, stepID);
    const auto target = index + offset;
    return index >= 0 && offset != 0 && target >= 0 && target < m_draft.steps.size();
}

std::optional<MappingRow> MappingComposerState::editedRow() const {
    if (!m_edit || !m_edit->step || m_edit->isWait)
        return std::nullopt;
    return MappingRow::fromStep(*m_edit->step);
}

QString MappingComposerState::suggestStepAddress(const QString& base) const {
    return m_model.suggestedAddress(base);
}

void MappingComposerState::setName(const QString& name) {
    if (m_draft.name == name)
        return;
    m_draft.name = name;
    emit changed();
}

void MappingComposerState::editAddress(const QString& address) {
    m_addressDraft.manuallyEdited = true;
    setAddress(address);
    emit changed();
}

void MappingComposerState::setEnabled(bool enabled) {
    if (m_draft.enabled == enabled)
        return;
    m_draft.enabled = enabled;
    emit changed();
}

void MappingComposerState::setSlide(const QString& slide) {
    if (m_slide == slide)
        return;
    m_slide = slide;
    emit changed();
}

void MappingComposerState::setAddress(const QString& address) {
    if (m_draft.address == address)
        return;
    m_draft.address = address;
    // A script runs at its mapping's address; moving it withdraws the approval of what ran there.
    for (auto& step : m_draft.steps) {
        if (auto* script = step.script())
            script->setAddress(address);
    }
}

void MappingComposerState::setEdit(std::optional<ActionEdit> edit) {
    m_edit = std::move(edit);
    emit editChanged();
    emit changed();
}

void MappingComposerState::addStep(bool wait) {
    setEdit(ActionEdit{.step = std::nullopt,
                       .isWait = wait,
                       .stepAddress = m_draft.address,
                       .suggestsAddress = canSuggestAddress(std::nullopt)});
}

void MappingComposerState::configure(const SequenceStep& step) {
    setEdit(ActionEdit{.step = step,
                       .isWait = step.wait() != nullptr,
                       .stepAddress = m_draft.address,
                       .suggestsAddress = canSuggestAddress(step)});
}

void MappingComposerState::cancelEdit() {
    if (m_edit)
        setEdit(std::nullopt);
}

void MappingComposerState::saveStep(const MappingRow& row) {
    const auto step = row.step();
    if (!m_edit || !step)
        return; // a sequence is not a step
    const auto replacing = m_edit->step;
    apply(*step, replacing, row.address());
}

void MappingComposerState::saveWait(const SequenceStep& wait) {
    if (!m_edit)
        return;
    const auto replacing = m_edit->step;
    const QString address =
        canSuggestAddress(replacing)
            ? m_model.suggestedAddress(MappingAddressSuggestion::base(preferredAppName(), QStringLiteral("wait"),
                                                                      std::nullopt, m_inputs.preferredBundleID))
            : m_draft.address;
    apply(wait, replacing, address);
}

bool MappingComposerState::apply(const SequenceStep& step, const std::optional<SequenceStep>& replacing,
                                 const QString& suggestedAddress) {
    const auto replaced = replacing ? indexOf(m_draft, replacing->id()) : -1;
    if (replaced < 0 && m_draft.steps.size() >= SequenceMapping::actionLimit) {
        // The finished step is kept in the open sheet rather than lost.
        if (m_edit)
            m_edit->refusal = stepLimitSentence;
        else
            m_error = stepLimitSentence;
        emit changed();
        return false;
    }
    if (canSuggestAddress(replacing))
        setAddress(suggestedAddress);
    if (replaced >= 0) {
        m_draft.steps[replaced] = step;
    } else {
        if (m_draft.steps.isEmpty() && m_draft.name.isEmpty())
            m_draft.name = step.title();
        m_draft.steps.append(step);
    }
    setEdit(std::nullopt);
    return true;
}

void MappingComposerState::duplicate(const QUuid& stepID) {
    const auto before = m_draft.steps.size();
    m_draft.duplicateStep(stepID);
    if (m_draft.steps.size() != before)
        emit changed();
}

void MappingComposerState::move(const QUuid& stepID, int offset) {
    if (!canMove(stepID, offset))
        return;
    const auto target = m_draft.steps.at(indexOf(m_draft, stepID) + offset).id();
    if (m_draft.moveStep(stepID, target))
        emit changed();
}

void MappingComposerState::remove(const QUuid& stepID) {
    if (m_draft.steps.removeIf([&stepID](const SequenceStep& step) { return step.id() == stepID; }) > 0)
        emit changed();
}

QString MappingComposerState::dragPayload(const QUuid& stepID) const {
    return uuidText(m_dragSession) + QLatin1Char(':') + uuidText(stepID);
}

std::optional<QUuid> MappingComposerState::payloadStep(const QStringList& texts) const {
    if (texts.size() != 1)
        return std::nullopt;
    const QString prefix = uuidText(m_dragSession) + QLatin1Char(':');
    if (!texts.front().startsWith(prefix))
        return std::nullopt;
    const QString rest = texts.front().mid(prefix.size());
    // Exactly the 36-character form: QUuid would also read braces.
    const QUuid id = rest.size() == 36 ? QUuid::fromString(rest) : QUuid();
    if (id.isNull())
        return std::nullopt;
    return id;
}

bool MappingComposerState::acceptsDrag(const QStringList& texts) const {
    return payloadStep(texts).has_value();
}

bool MappingComposerState::drop(const QStringList& texts, const QUuid& targetID) {
    const auto moved = payloadStep(texts);
    if (!moved || !m_draft.moveStep(*moved, targetID))
        return false;
    emit changed();
    return true;
}

void MappingComposerState::dragEntered(const QUuid& stepID) {
    if (m_dropTarget == stepID)
        return;
    m_dropTarget = stepID;
    emit changed();
}

void MappingComposerState::dragLeft(const QUuid& stepID) {
    // A newer target is left alone.
    if (m_dropTarget != stepID)
        return;
    m_dropTarget.reset();
    emit changed();
}

void MappingComposerState::test(const std::optional<QUuid>& stepID) {
    SequenceMapping copy = m_draft;
    if (stepID) {
        const auto index = indexOf(m_draft, *stepID);
        if (index < 0)
            return;
        copy.steps = {m_draft.steps.at(index)};
    }
    try {
        copy.validate();
    } catch (const InvalidSettings& error) {
        m_error = error.message();
        emit changed();
        return;
    }
    m_model.testSequence(copy, Mapping::slideNumber(m_slide));
    m_error.clear();
    emit changed();
}

void MappingComposerState::save() {
    try {
        m_model.saveSequence(m_draft);
    } catch (const InvalidSettings& error) {
        m_error = error.message();
        emit changed();
        return;
    }
    m_saved = true;
    if (m_inputs.didSave)
        m_inputs.didSave(m_draft.id);
}
